// What the instrument sends in bulk, decoded from arbitrary bytes: data blocks
// of both dialects (plain and MODBUS), directory entries, file images written
// as capture files, update files and screen lines. None may read or write
// outside its buffers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "link/DataBlock.h"
#include "link/FirmwareFile.h"
#include "link/ScreenPicture.h"
#include "link/StoredFiles.h"

using namespace lmr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static capture::CaptureInfo info;
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  switch (selector % 5) {
    case 0: {
      link::BlockDecoder decoder;
      decoder.marks.dir[0].history = {5, 4, 3, 2};
      info.wideRecords = selector & 0x10;
      info.settings.protocol = (selector & 0x20) ? settings::kModbus : settings::kAsync;
      info.settings.modbusOptions = (selector >> 6) & 3;
      const int32_t model = (selector & 0x08) ? settings::kModel10A : settings::kModel22A;
      link::DecodeDataBlock(model, info, false, p, n, decoder);
      break;
    }
    case 1:
      link::DecodeDirectoryEntry(p, n, selector & 0x10);
      break;
    case 2: {
      std::vector<uint16_t> image(n / 2);
      for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
      const int32_t model = (selector & 0x08) ? settings::kModel10A : settings::kModel32A;
      link::ImageVersion(image.data(), image.size());
      if (auto layout = link::ImageRecordLayout(image.data(), image.size(), model)) {
        static const auto path =
            std::filesystem::temp_directory_path() / "fuzz_instrument_data.VKD";
        link::WriteImageCaptureFile(image.data(), image.size(), model, path);
      }
      break;
    }
    case 3: {
      std::vector<uint8_t> file(p, p + n);
      link::VkyVersion(file);
      link::VkyCursor cursor(file);
      std::string line;
      while (cursor.Next(line) == link::VkyCursor::Result::Line) {
      }
      break;
    }
    default: {
      static link::ScreenPicture picture;
      if (picture.Complete()) picture.count = 0;
      link::AppendPixelLine(std::string_view(reinterpret_cast<const char*>(p), n), picture);
      break;
    }
  }
  return 0;
}
