// A simulated MMC drive: a transport with the interface of the real one,
// backed by an image file (a DVD-ROM drive holding that disc) or by a file
// that receives the sectors burned on a blank recordable disc.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drive/ScsiTransport.h"

namespace zarn {

// The simulated drives that ZARN_SIMULATED_DRIVES names ("rom:IMAGE" and
// "burner:FILE", separated by ";"), at adapter 7, targets 0, 1, ... in that
// order; none when it is unset or empty.
std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment();

}  // namespace zarn
