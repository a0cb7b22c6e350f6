#pragma once

// The checks and decoding of the X-Plane plugin's replies (XPlaneConnect wire
// format, see xplane_client.h). Each function takes one received datagram and
// either accepts it as the answer to the request that was sent, filling the
// values, or refuses it and leaves every output as it was. Nothing is read
// past the datagram's n bytes.

#include <cstddef>
#include <cstdint>

namespace XPlaneReplies {

constexpr std::size_t kPosiSize = 46;
constexpr std::size_t kPosiLegacySize = 34;
constexpr std::size_t kTerrSize = 62;
constexpr std::size_t kCtrlSize = 31;
constexpr int kPositionValues = 7;
constexpr int kTerrainValues = 11;
constexpr int kControlValues = 7;
constexpr int kMaxDatarefs = 255;

// POSI for the aircraft: 46 bytes (three f64 and four f32) or the older 34
// bytes (seven f32). values: latitude, longitude, elevation (m), pitch,
// roll, true heading, gear.
bool takePosi(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              double values[kPositionValues]);

// TERR for the aircraft, 62 bytes. values: latitude, longitude, terrain
// elevation (m), normal x/y/z, velocity x/y/z, wet, probe status.
bool takeTerr(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              double values[kTerrainValues]);

// CTRL for the aircraft, 31 bytes. values: pitch, roll, yaw, throttle, gear,
// flaps, speed brake.
bool takeCtrl(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              float values[kControlValues]);

// RESP to a request for count datarefs (1 to kMaxDatarefs): its count must
// match and its rows, a value count byte and that many f32 each, must lie
// inside the datagram and fill it. values[i] receives at most sizes[i]
// floats; sizes[i] is lowered to the number X-Plane returned when that is
// smaller. A refused reply changes neither values nor sizes.
bool takeResp(const std::uint8_t *p, std::size_t n, int count, float *const values[], int sizes[]);

}  // namespace XPlaneReplies
