#include "engagement/cache_jobs.h"

#include <system_error>

#include "engagement/image_validators.h"

namespace morva {

std::function<CacheJobResult()> EncodeAndWriteJob(RgbaImage image, std::filesystem::path target) {
  return [image = std::move(image), target = std::move(target)] {
    CacheJobResult out;
    EncodedPng png = EncodePng(image);
    if (!png.ok()) {
      out.error = png.error;
      return out;
    }
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
      out.write.outcome = FileWrite::Outcome::AlreadyThere;
      return out;
    }
    out.write = WriteFileAtomically(target, png.bytes);
    return out;
  };
}

std::function<std::string()> SaveValidatorsJob(std::filesystem::path folder, std::string text) {
  return [folder = std::move(folder), text = std::move(text)] {
    std::string error;
    ImageValidators::Save(folder, text, error);
    return error;
  };
}

}  // namespace morva
