// Build step: bake_image <image> <edge> <out>
// Writes <image> resized to edge x edge as bare RGBA bytes, rows top to
// bottom, for the build to embed.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "ui/shell/image.hpp"

// Exit code 2 means bad arguments, 1 a failure to read, decode or write, and 0 an output file that
// closed without error.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bake_image <image> <edge> <out>\n");
    return 2;
  }
  const std::string_view edge_text = argv[2];
  talvo::u32 edge = 0;
  const auto [end, ec] = std::from_chars(edge_text.data(), edge_text.data() + edge_text.size(), edge);
  // The parse has to use up the whole argument: from_chars stops at the first non-digit, so "64px"
  // leaves `end` short of the text's end and is refused. The accepted range is 1 to 4096.
  if (ec != std::errc() || end != edge_text.data() + edge_text.size() || edge == 0 || edge > 4096) {
    std::fprintf(stderr, "bake_image: bad edge %s\n", argv[2]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A failed open shows in the stream state, an empty file only in the byte count.
  if (!in || bytes.empty()) {
    std::fprintf(stderr, "bake_image: cannot read %s\n", argv[1]);
    return 1;
  }
  const talvo::Result<talvo::RgbaImage> image = talvo::decode_image(bytes);
  if (!image) {
    std::fprintf(stderr, "bake_image: %s: %s\n", argv[1], image.error().to_string().c_str());
    return 1;
  }
  const talvo::RgbaImage baked = talvo::resize_lanczos3(*image, edge, edge);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(baked.pixels.data()), static_cast<std::streamsize>(baked.pixels.size()));
  out.close();
  // Tested after close, since closing flushes the last buffered bytes and can itself fail.
  if (!out) {
    std::fprintf(stderr, "bake_image: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
