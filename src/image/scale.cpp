// Exact area averaging in integers. Along an axis of `from` old pixels and `to` new ones, count in units
// of 1/to of an old pixel: old pixel i spans units [i * to, (i + 1) * to), new pixel n spans
// [n * from, (n + 1) * from), and the overlap is the weight. A new pixel's weights sum to `from` on each
// axis, so its grey is the weighted sum over from_x * from_y, rounded.

#include "image/scale.h"

#include <algorithm>
#include <vector>

namespace ravo::image {

namespace {

// For each new pixel, its first old pixel and the weights of the old pixels it covers.
struct Spans {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> start;  // index into weights, one more entry than new pixels
  std::vector<std::uint32_t> weights;
};

Spans spans(std::uint32_t from, std::uint32_t to) {
  Spans s;
  s.first.resize(to);
  s.start.resize(std::size_t{to} + 1);
  for (std::uint32_t n = 0; n < to; ++n) {
    const std::uint64_t begin = std::uint64_t{n} * from;
    const std::uint64_t end = begin + from;
    const auto first = static_cast<std::uint32_t>(begin / to);
    s.first[n] = first;
    s.start[n] = static_cast<std::uint32_t>(s.weights.size());
    for (std::uint64_t i = first; i * to < end; ++i)
      s.weights.push_back(static_cast<std::uint32_t>(std::min(end, (i + 1) * to) - std::max(begin, i * to)));
  }
  s.start[to] = static_cast<std::uint32_t>(s.weights.size());
  return s;
}

}  // namespace

GreyPicture fit_to_width(GreyPicture picture, std::uint32_t width) {
  if (width == 0 || picture.width <= width) return picture;
  const std::uint32_t height = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>((std::uint64_t{picture.height} * width + picture.width / 2) / picture.width));
  const Spans across = spans(picture.width, width);
  const Spans down = spans(picture.height, height);
  const std::uint64_t total = std::uint64_t{picture.width} * picture.height;

  GreyPicture scaled{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  std::vector<std::uint64_t> narrowed(width);  // one old row narrowed, in units of 1/width
  std::vector<std::uint64_t> sums(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t k = down.start[y]; k < down.start[y + 1]; ++k) {
      const std::uint8_t* old = picture.row(down.first[y] + (k - down.start[y]));
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* from = old + across.first[x];
        std::uint64_t sum = 0;
        for (std::uint32_t j = across.start[x]; j < across.start[x + 1]; ++j, ++from)
          sum += std::uint64_t{*from} * across.weights[j];
        narrowed[x] = sum;
      }
      const std::uint64_t weight = down.weights[k];
      for (std::uint32_t x = 0; x < width; ++x) sums[x] += narrowed[x] * weight;
    }
    std::uint8_t* out = scaled.row(y);
    for (std::uint32_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((sums[x] + total / 2) / total);
  }
  return scaled;
}

}  // namespace ravo::image
