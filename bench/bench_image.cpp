// The image codecs on 512 x 512 promotion images (bench/promo_images.h):
// PNG encoding by EncodePng (libdeflate), libdeflate alone at other levels
// and filters, libspng, libpng's simplified interface and stb; decoding by
// libspng (what DecodeImage uses), libpng and stb; JPEG decoding by libjpeg-turbo and
// stb; the worker pool against a thread per job; and the time the curl tool
// needs to download 30 such images from a loopback nginx, beside our client
// fetching and decoding the same 30.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <turbojpeg.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/bench_support.h"
#include "bench/promo_images.h"
#include "bench/promo_nginx.h"
#include "platform/core/background.h"
#include "platform/net/curl_http.h"

namespace morva::bench {
namespace {

using promo::Bytes;

const RgbaImage& ImageBenchPicture() {
  static const RgbaImage img = promo::PromoImage(3);
  return img;
}
const Bytes& ImageBenchPng() {
  static const Bytes png = EncodePng(ImageBenchPicture()).bytes;
  return png;
}
const Bytes& ImageBenchJpeg() {
  static const Bytes jpeg = promo::PromoJpeg(ImageBenchPicture());
  return jpeg;
}

// ---- PNG encoding ------------------------------------------------------------

void BM_PngEncode_OurEncodePng(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    EncodedPng png = EncodePng(ImageBenchPicture());
    bytes = png.bytes.size();
    benchmark::DoNotOptimize(png.bytes.data());
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode_OurEncodePng)->Unit(benchmark::kMillisecond);

// libdeflate alone on the picture's scanlines, made once: a level, a filter
// (0 None, 1 Sub, 2 Up) and 3 or 4 channels (the picture is opaque, so 3 is
// what EncodePng writes). The deflate stream is most of an encoding's time.
Bytes ImageBenchScanlines(const RgbaImage& img, int filter, int channels) {
  const size_t row = size_t(img.width) * channels;
  Bytes out((row + 1) * size_t(img.height));
  Bytes prev(row, 0), cur(row);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < channels; ++c)
        cur[size_t(x) * channels + c] = img.rgba[(size_t(y) * img.width + x) * 4 + c];
    uint8_t* d = &out[(row + 1) * size_t(y)];
    d[0] = uint8_t(filter);
    for (size_t i = 0; i < row; ++i) {
      const uint8_t left = i >= size_t(channels) ? cur[i - channels] : 0;
      d[1 + i] = uint8_t(cur[i] - (filter == 1 ? left : filter == 2 ? prev[i] : 0));
    }
    prev.swap(cur);
  }
  return out;
}

void BM_PngEncode_Deflate(benchmark::State& state) {
  const int level = int(state.range(0)), filter = int(state.range(1)), channels = int(state.range(2));
  const Bytes lines = ImageBenchScanlines(ImageBenchPicture(), filter, channels);
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_zlib_compress_bound(c, lines.size()));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = libdeflate_zlib_compress(c, lines.data(), lines.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(c);
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode_Deflate)
    ->ArgNames({"level", "filter", "channels"})
    ->Args({1, 1, 3})  // what EncodePng uses for an opaque picture
    ->Args({1, 1, 4})
    ->Args({1, 0, 3})
    ->Args({1, 2, 3})
    ->Args({2, 1, 3})
    ->Args({3, 1, 3})
    ->Args({6, 1, 3})
    ->Unit(benchmark::kMillisecond);

// libspng with a zlib level and a filter choice of our own.
void BM_PngEncode_Spng(benchmark::State& state) {
  const int level = int(state.range(0));
  const int filters = int(state.range(1));
  const int strategy = int(state.range(2));
  const RgbaImage& img = ImageBenchPicture();
  size_t bytes = 0;
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (level >= 0) spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    if (filters >= 0) spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
    if (strategy >= 0) spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategy);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = uint32_t(img.width);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, img.rgba.data(), img.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    int err = 0;
    void* out = spng_get_png_buffer(ctx, &bytes, &err);
    std::free(out);
    spng_ctx_free(ctx);
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode_Spng)
    ->ArgNames({"level", "filters", "strategy"})
    ->Args({-1, -1, -1})  // libspng's defaults (zlib's level 6, every filter tried, Z_FILTERED)
    ->Args({3, SPNG_FILTER_CHOICE_ALL, -1})
    ->Args({1, SPNG_FILTER_CHOICE_ALL, -1})
    ->Args({1, SPNG_FILTER_CHOICE_SUB, -1})  // what EncodePng used before libdeflate
    ->Args({1, SPNG_FILTER_CHOICE_UP, -1})
    ->Args({1, SPNG_FILTER_CHOICE_PAETH, -1})
    ->Args({6, SPNG_FILTER_CHOICE_UP, 3})     // Z_RLE
    ->Args({1, SPNG_FILTER_CHOICE_SUB, 2})    // Z_HUFFMAN_ONLY
    ->Args({0, SPNG_FILTER_CHOICE_NONE, -1})  // stored, unfiltered: the floor
    ->Unit(benchmark::kMillisecond);

void BM_PngEncode_LibpngSimplified(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const RgbaImage& img = ImageBenchPicture();
  Bytes out(img.rgba.size() * 2);
  png_alloc_size_t bytes = 0;
  for (auto _ : state) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    pi.width = png_uint_32(img.width);
    pi.height = png_uint_32(img.height);
    pi.format = PNG_FORMAT_RGBA;
    pi.flags = fast ? PNG_IMAGE_FLAG_FAST : 0;
    bytes = out.size();
    png_image_write_to_memory(&pi, out.data(), &bytes, 0, img.rgba.data(), 0, nullptr);
    png_image_free(&pi);
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode_LibpngSimplified)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libpng's full interface with a zlib level and one filter for every row.
void ImageBenchPngWrite(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void ImageBenchPngFlush(png_structp) {}

void BM_PngEncode_Libpng(benchmark::State& state) {
  const int level = int(state.range(0));
  const int filter = int(state.range(1));
  const RgbaImage& img = ImageBenchPicture();
  Bytes out;
  for (auto _ : state) {
    out.clear();
    out.reserve(img.rgba.size() / 2);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, ImageBenchPngWrite, ImageBenchPngFlush);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
      png_write_row(png, img.rgba.data() + size_t(y) * size_t(img.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  state.counters["png_bytes"] = double(out.size());
}
BENCHMARK(BM_PngEncode_Libpng)
    ->ArgNames({"level", "filter"})
    ->Args({1, PNG_FILTER_SUB})
    ->Args({1, PNG_FILTER_UP})
    ->Unit(benchmark::kMillisecond);

void ImageBenchStbWrite(void* user, void* data, int size) {
  auto* out = static_cast<Bytes*>(user);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

void BM_PngEncode_Stb(benchmark::State& state) {
  const RgbaImage& img = ImageBenchPicture();
  Bytes out;
  for (auto _ : state) {
    out.clear();
    stbi_write_png_to_func(ImageBenchStbWrite, &out, img.width, img.height, 4, img.rgba.data(),
                           img.width * 4);
  }
  state.counters["png_bytes"] = double(out.size());
}
BENCHMARK(BM_PngEncode_Stb)->Unit(benchmark::kMillisecond);

// ---- PNG decoding ------------------------------------------------------------

void BM_PngDecode_OurDecodeImage(benchmark::State& state) {
  for (auto _ : state) {
    DecodedImage d = DecodeImage(ImageBenchPng());
    if (!d.ok()) state.SkipWithError(d.error.c_str());
    benchmark::DoNotOptimize(d.image.rgba.data());
  }
}
BENCHMARK(BM_PngDecode_OurDecodeImage)->Unit(benchmark::kMillisecond);

// libspng by hand: `native` decodes in the file's own format (RGBA8 here,
// no conversion), `noAdler` skips the zlib checksum.
void BM_PngDecode_Spng(benchmark::State& state) {
  const bool native = state.range(0) != 0, noAdler = state.range(1) != 0;
  const Bytes& png = ImageBenchPng();
  Bytes out;
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(noAdler ? SPNG_CTX_IGNORE_ADLER32 : 0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    const int fmt = native ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    size_t size = 0;
    spng_decoded_image_size(ctx, fmt, &size);
    out.resize(size);
    spng_decode_image(ctx, out.data(), size, fmt, native ? 0 : SPNG_DECODE_TRNS);
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PngDecode_Spng)
    ->ArgNames({"native", "noAdler"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PngDecode_LibpngSimplified(benchmark::State& state) {
  const Bytes& png = ImageBenchPng();
  Bytes out;
  for (auto _ : state) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&pi, png.data(), png.size());
    pi.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(pi));
    png_image_finish_read(&pi, nullptr, out.data(), 0, nullptr);
    png_image_free(&pi);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PngDecode_LibpngSimplified)->Unit(benchmark::kMillisecond);

// stb's decoder on `bytes`, to RGBA, once per iteration.
void StbDecodeEachIteration(benchmark::State& state, const Bytes& bytes) {
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* p = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
}

void BM_PngDecode_Stb(benchmark::State& state) { StbDecodeEachIteration(state, ImageBenchPng()); }
BENCHMARK(BM_PngDecode_Stb)->Unit(benchmark::kMillisecond);

// ---- JPEG decoding -----------------------------------------------------------

void BM_JpegDecode_OurDecodeImage(benchmark::State& state) {
  for (auto _ : state) {
    DecodedImage d = DecodeImage(ImageBenchJpeg());
    if (!d.ok()) state.SkipWithError(d.error.c_str());
    benchmark::DoNotOptimize(d.image.rgba.data());
  }
  state.counters["jpeg_bytes"] = double(ImageBenchJpeg().size());
}
BENCHMARK(BM_JpegDecode_OurDecodeImage)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_Stb(benchmark::State& state) { StbDecodeEachIteration(state, ImageBenchJpeg()); }
BENCHMARK(BM_JpegDecode_Stb)->Unit(benchmark::kMillisecond);

// ---- Off the main thread -----------------------------------------------------

// 30 tiny jobs handed to the engine's pool and their results taken back
// through the main-thread queue, against a std::thread per job.
void BM_Background30JobsPool(benchmark::State& state) {
  Engine engine(ManualOptions());
  BackgroundWorkers& pool = BackgroundWorkers::Of(engine);
  for (auto _ : state) {
    std::atomic<int> done{0};
    for (int i = 0; i < 30; ++i)
      pool.Submit([&](bool) { engine.mainThread().Post([&] { done.fetch_add(1); }); });
    while (done.load() < 30) engine.mainThread().Drain();
  }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_Background30JobsPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Background30JobsThreadEach(benchmark::State& state) {
  Engine engine(ManualOptions());
  for (auto _ : state) {
    std::atomic<int> done{0};
    for (int i = 0; i < 30; ++i)
      std::thread([&] { engine.mainThread().Post([&] { done.fetch_add(1); }); }).detach();
    while (done.load() < 30) engine.mainThread().Drain();
  }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_Background30JobsThreadEach)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- 30 promotion images from a loopback nginx -------------------------------

// The curl tool downloading the 30 images, a process per iteration:
// `curl --parallel --parallel-max 30`, the floor a cache fill is measured against.
void BM_Curl30PromoImagesParallel(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  const std::string command = "curl --silent --fail --parallel --parallel-max 30 --config " +
                              nginx.curlList().string() + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetItemsProcessed(state.iterations() * nginx.count());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(nginx.totalBytes()));
}
BENCHMARK(BM_Curl30PromoImagesParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Our client: the 30 images requested at once, each decoded off the main
// thread, frames stepped until all have been handed back. A new client per
// iteration, so that connections are opened afresh as curl must.
void BM_Http30PromoImagesFetchAndDecode(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  for (auto _ : state) {
    Engine engine(ManualOptions());
    CurlHttp& http = CurlHttp::Install(engine);
    std::vector<ImageRequest> requests;
    for (const std::string& url : nginx.urls()) requests.push_back(http.GetImage(url));
    StepUntilTransfersEnd(engine, http);
    for (const ImageRequest& r : requests)
      if (!r.done() || r.result().status != 200 || r.result().image.empty())
        state.SkipWithError(
            ("an image failed: " + (r.done() ? r.result().error : std::string("open"))).c_str());
  }
  state.SetItemsProcessed(state.iterations() * nginx.count());
}
BENCHMARK(BM_Http30PromoImagesFetchAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Two launches, each a new client fetching the 30 images: the first with no
// validators, the second sending the ETag and Last-Modified the first got
// (nginx answers 304). The counters give the bytes nginx sent and received
// for each launch and the second's share of the first's.
void BM_Http30PromoImagesSecondLaunch(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  auto launch = [&](const std::vector<HttpValidators>& send, std::vector<HttpValidators>* got) {
    Engine engine(ManualOptions());
    CurlHttp& http = CurlHttp::Install(engine);
    std::vector<ImageRequest> requests;
    for (int i = 0; i < nginx.count(); ++i)
      requests.push_back(http.GetImage(nginx.urls()[i], send.empty() ? HttpValidators{} : send[i]));
    StepUntilTransfersEnd(engine, http);
    int notModified = 0;
    for (const ImageRequest& r : requests) {
      if (got) got->push_back(r.result().validators);
      notModified += r.result().notModified();
    }
    return notModified;
  };
  uint64_t first = 0, second = 0;
  int notModified = 0;
  for (auto _ : state) {
    std::vector<HttpValidators> validators;
    const auto t0 = nginx.traffic();
    launch({}, &validators);
    const auto t1 = nginx.traffic();
    notModified = launch(validators, nullptr);
    const auto t2 = nginx.traffic();
    first = (t1.sent - t0.sent) + (t1.received - t0.received);
    second = (t2.sent - t1.sent) + (t2.received - t1.received);
  }
  state.counters["first_bytes"] = double(first);
  state.counters["second_bytes"] = double(second);
  state.counters["second_over_first"] = first ? double(second) / double(first) : 0.0;
  state.counters["not_modified"] = notModified;
}
BENCHMARK(BM_Http30PromoImagesSecondLaunch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same 30 downloads by our client with no decoding (Fetch with the image
// limit): what the transfers alone cost, beside the curl tool's figure.
void BM_Http30PromoImagesFetchOnly(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  for (auto _ : state) {
    Engine engine(ManualOptions());
    CurlHttp& http = CurlHttp::Install(engine);
    std::vector<HttpRequest> requests;
    for (const std::string& url : nginx.urls())
      requests.push_back(http.Fetch(url, ImageLimits::kMaxInputBytes));
    StepUntilTransfersEnd(engine, http);
    for (const HttpRequest& r : requests)
      if (r.result().status != 200) state.SkipWithError(("a transfer failed: " + r.result().error).c_str());
  }
  state.SetItemsProcessed(state.iterations() * nginx.count());
}
BENCHMARK(BM_Http30PromoImagesFetchOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Decoding the 30 files alone, one after another on this thread.
void BM_Decode30PromoImagesSerial(benchmark::State& state) {
  std::vector<Bytes> files;
  for (int i = 0; i < 30; ++i) files.push_back(promo::PromoImageFile(i));
  for (auto _ : state)
    for (const Bytes& f : files) {
      DecodedImage d = DecodeImage(f);
      benchmark::DoNotOptimize(d.image.rgba.data());
    }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_Decode30PromoImagesSerial)->Unit(benchmark::kMillisecond);

// The same 30 decodings handed to the engine's background workers at once.
void BM_Decode30PromoImagesOnWorkers(benchmark::State& state) {
  std::vector<Bytes> files;
  for (int i = 0; i < 30; ++i) files.push_back(promo::PromoImageFile(i));
  Engine engine(ManualOptions());
  BackgroundWorkers& pool = BackgroundWorkers::Of(engine);
  for (auto _ : state) {
    std::atomic<int> done{0};
    for (const Bytes& f : files)
      pool.Submit([&](bool) {
        DecodedImage d = DecodeImage(f);
        benchmark::DoNotOptimize(d.image.rgba.data());
        done.fetch_add(1);
      });
    while (done.load() < 30) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  state.counters["workers"] = pool.threads();
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_Decode30PromoImagesOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morva::bench
