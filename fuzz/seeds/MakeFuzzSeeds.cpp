// Writes the seed inputs of the instrument fuzz targets from what the
// simulated instrument sends: status blocks, directory listings, stored-file
// images and screen lines of a QM-10A and a framed model, data blocks of both
// dialects (plain and MODBUS), and an update file of the shape the loader
// takes. Usage: make_fuzz_seeds CORPUS_FOLDER
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimDataBlock.h"
#include "SimExtra.h"
#include "VirtualAnalyzer.h"
#include "link/FirmwareFile.h"
#include "link/Framing.h"
#include "settings/MeasurementSettings.h"

using namespace lmr;

namespace {

void WriteSeed(const std::filesystem::path& folder, const std::string& name, uint8_t selector,
               const std::string& bytes, bool withSelector = true) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  if (withSelector) out.put(static_cast<char>(selector));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Instrument {
  explicit Instrument(const std::string& text) {
    std::string error;
    auto config = sim::SimConfig::Parse(text, error);
    if (!config) throw std::runtime_error(error);
    device.emplace(*config);
    device->OpenDevice(device->Description());
    device->SetTimeouts(20, 20);
    Exchange(link::ChecksummedCommand("ENW01"));
  }
  // Sends a command and returns what the instrument answered.
  std::string Exchange(const std::string& command) {
    uint32_t written = 0;
    device->Write(reinterpret_cast<const uint8_t*>(command.data()),
                  static_cast<uint32_t>(command.size()), written);
    std::string reply;
    for (;;) {
      uint8_t buffer[65536];
      uint32_t got = 0;
      device->Read(buffer, sizeof buffer, got);
      if (got == 0) return reply;
      reply.append(reinterpret_cast<const char*>(buffer), got);
    }
  }
  std::string Plain(const std::string& body) {
    return Exchange(sim::VirtualAnalyzer::Terminated(body));
  }
  std::optional<sim::VirtualAnalyzer> device;
};

// The item bytes of `records` generated records; in a MODBUS capture a mark
// item follows every few records: good and bad frames of both directions and
// now and then one that names no direction.
std::vector<uint8_t> DataItems(int32_t protocol, bool wide, int records) {
  std::vector<uint8_t> items;
  for (int k = 0; k < records; ++k) {
    const uint32_t code = sim::MemoryRecord(3, protocol, wide, k);
    for (int shift = 24; shift >= (wide ? 0 : 16); shift -= 8)
      items.push_back(static_cast<uint8_t>(code >> shift));
    if (protocol == settings::kModbus && k % 5 == 4) {
      const uint8_t target =
          k % 35 == 34 ? 0x22 : static_cast<uint8_t>((k % 2 ? 16 : 0) | (k % 3 == 0));
      items.insert(items.end(), {0x90, target, 0, 0});
    }
  }
  return items;
}

// Data blocks; the selector chooses the capture they land in (see the
// target): 0x10 4-byte items, 0x20 MODBUS, 0x40 RTU, 0x80 ASCII, 0x08 the text
// dialect, 0x01 frames already remembered, 0x02 a wrapped ring, 0x04 records
// before the block.
void WriteDataBlockSeeds(const std::filesystem::path& folder) {
  const std::string narrow = sim::FramedDataBlock(7, DataItems(settings::kAsync, false, 300));
  WriteSeed(folder, "bd_framed_narrow", 0x00, narrow);
  WriteSeed(folder, "bd_framed_narrow_full_ring", 0x02, narrow);
  WriteSeed(folder, "bd_text_wide", 0x18,
            sim::TextDataBlock(7, DataItems(settings::kAsync, true, 200)));
  const std::string rtu = sim::FramedDataBlock(5, DataItems(settings::kModbus, true, 600));
  WriteSeed(folder, "bd_modbus_rtu", 0x70, rtu);
  WriteSeed(folder, "bd_modbus_rtu_remembered_full_ring", 0x73, rtu);
  WriteSeed(folder, "bd_modbus_ascii_remembered", 0xB5,
            sim::FramedDataBlock(0, DataItems(settings::kModbus, true, 250)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  for (int model : {100, 320}) {
    const bool text = model == 100;
    const uint8_t dialect = text ? 1 : 0;
    Instrument qm(fmt::format("model={};fill=1;files=3;fileRecords=200", model));

    // Status blocks: idle, then while a measurement runs.
    WriteSeed(corpus / "fuzz_status_block", fmt::format("bl_{}_idle", model), dialect,
              qm.Plain("BL"));
    qm.Exchange(link::ChecksummedCommand("PSW0A"));
    qm.Plain("BS");
    WriteSeed(corpus / "fuzz_status_block", fmt::format("bl_{}_running", model), dialect,
              qm.Plain("BL"));
    qm.Exchange(link::ChecksummedCommand("PSW0B"));

    // The listing, entry by entry, and the images of the stored files.
    std::string listing = qm.Plain("DR");
    for (std::string entry; !(entry = qm.Plain("ACK")).empty();) listing += entry;
    const uint8_t listed = static_cast<uint8_t>(1 | (text ? 2 : 0));
    WriteSeed(corpus / "fuzz_stored_files", fmt::format("list_{}", model), listed, listing);
    for (int file = 0; file < 2; ++file) {
      std::string words;
      for (uint16_t w : sim::StoredFileImage(*qm.device, file)) {
        words.push_back(static_cast<char>(w >> 8));
        words.push_back(static_cast<char>(w));
      }
      WriteSeed(corpus / "fuzz_stored_files", fmt::format("image_{}_{}", model, file), text ? 2 : 0,
                words);
    }

    // The first screen lines of both screens.
    for (const char* screen : {"CP", "CQ"}) {
      std::string lines = qm.Plain(screen);
      for (int i = 0; i < 3; ++i) lines += qm.Plain("ACK");
      WriteSeed(corpus / "fuzz_screen_lines", fmt::format("{}_{}", screen, model), 0, lines, false);
      qm.Plain("ESC");
    }
  }

  WriteDataBlockSeeds(corpus / "fuzz_instrument_data");

  std::vector<std::string> lines{"S00ABCD", "S01ABCD", "SMK"};
  for (int i = 0; i < 8; ++i)
    lines.push_back("S1" + std::to_string(i) + "0123456789ABCDEF" + (i % 2 ? "7" : ""));
  const auto vky = link::MakeVkyFile(20200, lines);
  WriteSeed(corpus / "fuzz_firmware_file", "update_20200", 0, std::string(vky.begin(), vky.end()),
            false);
  return 0;
}
