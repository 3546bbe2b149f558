// Twips, the model's unit of length, on a paint device: its pixels follow
// the device's logical resolution.
#pragma once

#include <QPaintDevice>

namespace qy {

constexpr double kTwipsPerInch = 1440;

inline double twipsPerPixelX(const QPaintDevice& device) { return kTwipsPerInch / device.logicalDpiX(); }
inline double twipsPerPixelY(const QPaintDevice& device) { return kTwipsPerInch / device.logicalDpiY(); }

}  // namespace qy
