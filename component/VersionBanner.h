#pragma once

namespace Tarnwick {

// Given to the SDK with every export and encode; armored output carries it in
// its "Version:" header.
inline constexpr char kVersionBanner[] = "Tarnwick OpenPGP Component for C++, version 1";
static_assert(sizeof kVersionBanner - 1 == 45);

}  // namespace Tarnwick
