// The instrument's settings memory: how a MeasurementSettings record is laid
// out in the blocks the instrument stores, in the text variant (QM-10A) and
// the framed variant (every other model), both directions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/MeasurementSettings.h"

namespace lmr::link {

enum class ImageVariant { Text, Framed };

inline constexpr uint32_t kImageGeneral = 0x0000;
inline constexpr uint32_t kImageTriggers = 0x0400;
inline constexpr uint32_t kImageTransmit = 0x1000;
inline constexpr uint32_t kImageBlockStep = 0x0400;
inline constexpr uint32_t kImageLastTextBlock = 0x7000;
inline constexpr uint32_t kImageLastFramedBlock = 0x7C00;
// The framed read goes one page further; nothing of the record lies there.
inline constexpr uint32_t kImageFramedExtraPage = 0x8000;

// Data bytes of the block at `address`, 0 for an address outside the image.
size_t ImageBlockSize(ImageVariant variant, uint32_t address);
// The data bytes of one block (empty outside the image).
std::vector<uint8_t> ImageBlockData(ImageVariant variant, uint32_t address,
                                    const settings::MeasurementSettings& settings);
// The write message text of one block: "SWE", the address (4 digits text, 8
// framed), the data as upper-case hexadecimal; checksum and terminator are
// the framing's. An address outside the image yields just the header.
std::string BuildImageBlock(ImageVariant variant, uint32_t address,
                            const settings::MeasurementSettings& settings);
// Stores one read block into `settings`. A block shorter than its layout is
// refused (false) and changes nothing; an address outside the image changes
// nothing and succeeds.
bool ApplyImageBlock(ImageVariant variant, uint32_t address, std::span<const uint8_t> data,
                     settings::MeasurementSettings& settings);
// The block addresses written, in order, and those read (the framed read adds 0x8000).
std::vector<uint32_t> ImageWriteOrder(ImageVariant variant);
std::vector<uint32_t> ImageReadOrder(ImageVariant variant);
// The address as the variant writes it: 4 or 8 upper-case hexadecimal digits.
std::string ImageAddressText(ImageVariant variant, uint32_t address);

}  // namespace lmr::link
