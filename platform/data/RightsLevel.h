#pragma once
// Rights levels an operator holds on a window (qv_right.l_level), read by the server before a
// write and by the window to enable its tools. A higher level holds the lower levels' writes.

namespace RightsLevel {
inline constexpr int None = 0;
inline constexpr int Change = 1;  // add and change assignments
inline constexpr int Delete = 2;  // also remove them; the window offers no editing at exactly this level
inline constexpr int Full = 3;    // every write the window offers (the demo and seeded operator)
inline constexpr int Highest = 99;  // the most a grant may store
}  // namespace RightsLevel
