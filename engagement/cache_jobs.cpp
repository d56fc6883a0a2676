#include "engagement/cache_jobs.h"

#include <system_error>

#include "engagement/image_validators.h"

namespace morva {

namespace {
// The picture and its PNG are freed when this returns. A file already at
// the target is found before the picture is encoded: it is never replaced,
// so its encoding would be thrown away (the write still checks again, for a
// file that arrives meanwhile).
CacheJobResult EncodeAndWrite(RgbaImage image, const std::filesystem::path& target) {
  CacheJobResult out;
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    out.write.outcome = FileWrite::Outcome::AlreadyThere;
    return out;
  }
  EncodedPng png = EncodePng(std::move(image));  // the pixels go with the encoding
  if (!png.ok()) {
    out.error = png.error;
    return out;
  }
  out.write = WriteFileAtomically(target, png.bytes);
  return out;
}
}  // namespace

std::function<CacheJobResult()> EncodeAndWriteJob(RgbaImage image, std::filesystem::path target,
                                                  PicturePermit picture) {
  return [image = std::move(image), target = std::move(target), picture = std::move(picture)]() mutable {
    CacheJobResult out = EncodeAndWrite(std::move(image), target);
    picture.Release();  // written (or failed) and freed: the next picture may be decoded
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
