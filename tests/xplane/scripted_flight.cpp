/*
 * Computes a repeating flight from one clock and hands it to the emulated simulator. A step moves
 * the clock on and then evaluates it; everything in the state follows from the clock alone, except
 * latitude and longitude, which are summed up step by step from speed and heading. Those two
 * therefore depend on the step size and are put back to the start when the loop wraps. Handing
 * over changes nothing in the flight, so a caller steps first and then applies, as often as it
 * likes.
 */
#include "scripted_flight.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "xplane_peer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStartLat = 47.4647;  // an arbitrary runway
constexpr double kStartLon = 8.5492;
constexpr double kStartHeading = 90.0;
constexpr double kTopFt = 1200.0;
constexpr double kKtsToMs = 0.514444;

// Linear ramp from a at t0 to b at t1, clamped.
double ramp(double t, double t0, double t1, double a, double b) {
    // The two limits are tested before the division, so t0 equal to t1 cannot divide by zero. For
    // example, ramp(19, 10, 28, 0, 70) is halfway and gives 35.
    if (t <= t0) {
        return a;
    }
    if (t >= t1) {
        return b;
    }
    return a + (b - a) * (t - t0) / (t1 - t0);
}

}  // namespace

ScriptedFlight::ScriptedFlight() {
    s_.latitude = kStartLat;
    s_.longitude = kStartLon;
    // With a dt of 0 the position stays at the start while the other values are filled in, so the
    // state can be applied before the first step.
    evaluate(0.0);
}

void ScriptedFlight::step(double dt) {
    t_ += dt;
    if (t_ >= kLoopSeconds) {
        // The overshoot is kept: from 148 s, a step of 5 s gives 153 and lands at 3 s. The flown
        // path does not end where it began, hence the reset of the position.
        t_ = std::fmod(t_, kLoopSeconds);
        s_.latitude = kStartLat;
        s_.longitude = kStartLon;
    }
    evaluate(dt);
}

void ScriptedFlight::evaluate(double dt) {
    const double t = t_;
    State &s = s_;
    // Height above the field: climb 30-60 s, level 60-90 s, descend 90-132 s.
    double agl = 0;
    double fpm = 0;
    if (t >= 30 && t < 60) {
        agl = ramp(t, 30, 60, 0, kTopFt);
        // 1200 ft in 30 s is 2400 ft/min; the descent below takes 42 s, about -1714 ft/min.
        fpm = kTopFt / 30.0 * 60.0;
    } else if (t >= 60 && t < 90) {
        agl = kTopFt;
    } else if (t >= 90 && t < 132) {
        agl = ramp(t, 90, 132, kTopFt, 0);
        fpm = -kTopFt / 42.0 * 60.0;
    }
    // At exactly 30 s the ramp still gives 0, so the aircraft leaves the ground just after that.
    s.onGround = agl <= 0.0;
    s.aglFt = agl;
    s.altitudeM = kFieldElevationM + agl * 0.3048;
    s.verticalFpm = static_cast<float>(fpm);

    // The branches run in order of time, so each needs only its upper limit. The end of the flare,
    // 132 s, must stay the moment the height above reaches 0.
    if (t < 10) {
        s.phase = "parked";
        s.iasKts = 0;
        s.throttle = 0;
        s.pitch = 0;
    } else if (t < 30) {
        s.phase = "take-off roll";
        s.iasKts = static_cast<float>(ramp(t, 10, 28, 0, 70));
        s.throttle = 1.0f;
        // Ends at the 8 degrees the climb holds, so pitch does not jump at 30 s.
        s.pitch = static_cast<float>(ramp(t, 25, 30, 0, 8));
    } else if (t < 60) {
        s.phase = "climb";
        s.iasKts = 80;
        s.throttle = 0.9f;
        s.pitch = 8;
    } else if (t < 90) {
        s.phase = "banked turn";
        s.iasKts = 90;
        s.throttle = 0.7f;
        s.pitch = 2;
    } else if (t < 126) {
        s.phase = "descent";
        s.iasKts = static_cast<float>(ramp(t, 90, 126, 85, 70));
        s.throttle = 0.4f;
        s.pitch = -1;
    } else if (t < 132) {
        s.phase = "flare";
        s.iasKts = static_cast<float>(ramp(t, 126, 132, 70, 60));
        s.throttle = 0.1f;
        s.pitch = static_cast<float>(ramp(t, 126, 131, -1, 5));
    } else {
        s.phase = "roll-out";
        s.iasKts = static_cast<float>(ramp(t, 132, 148, 60, 0));
        s.throttle = 0;
        s.pitch = static_cast<float>(ramp(t, 132, 134, 5, 0));
    }
    s.stallWarning = t >= 129 && t < 131;
    // Half a sine wave: level at 60 s, 25 degrees at 75 s, level again at 90 s.
    s.roll = t >= 60 && t < 90 ? static_cast<float>(25.0 * std::sin(kPi * (t - 60) / 30.0)) : 0;
    // The integral of that sine, so the turn is fastest where the bank is steepest: 0 degrees at
    // 60 s, 90 at 75 s, 180 at 90 s. Heading thus goes from 90 to 270.
    const double turn = t < 60 ? 0 : t < 90 ? 90.0 * (1 - std::cos(kPi * (t - 60) / 30.0)) : 180;
    s.heading = static_cast<float>(std::fmod(kStartHeading + turn, 360.0));
    s.gearDown = !(t >= 40 && t < 100);
    s.flaps = t >= 100 ? 0.5f : t < 40 ? 0.25f : 0.0f;
    s.rpm = static_cast<float>(800 + 1900 * s.throttle);
    s.aoa = s.onGround ? 0 : static_cast<float>(4.0 + 0.3 * s.pitch);
    s.ctrlRoll = s.roll / 50.0f;
    s.ctrlPitch = std::clamp(s.pitch / 20.0f, -1.0f, 1.0f);
    s.groundSpeedMs = static_cast<float>(s.iasKts * kKtsToMs);

    // Move along the heading at ground speed.
    const double dist = s.groundSpeedMs * dt;
    const double hdg = s.heading * kPi / 180.0;
    // A degree of latitude is taken as 111320 m; a degree of longitude shrinks with the cosine of
    // the latitude. Heading runs clockwise from north, so the cosine is the northward part.
    s.latitude += dist * std::cos(hdg) / 111320.0;
    s.longitude += dist * std::sin(hdg) / (111320.0 * std::cos(s.latitude * kPi / 180.0));
}

void ScriptedFlight::apply(XPlanePeer &peer) const {
    const State &s = s_;
    XPlanePeer::Position p;
    p.latitude = s.latitude;
    p.longitude = s.longitude;
    p.elevation = s.altitudeM;
    p.pitch = s.pitch;
    p.roll = s.roll;
    p.heading = s.heading;
    p.gear = s.gearDown ? 1.0f : 0.0f;
    peer.setPosition(p);

    XPlanePeer::Terrain terrain;
    // The ground is flat at the field's elevation, so the position's elevation less this one is
    // the height above ground in metres.
    terrain.elevation = kFieldElevationM;
    peer.setTerrain(terrain);

    XPlanePeer::Controls c;
    c.pitch = s.ctrlPitch;
    c.roll = s.ctrlRoll;
    c.throttle = s.throttle;
    c.gear = s.gearDown ? 1 : 0;
    c.flaps = s.flaps;
    peer.setControls(c);

    const float ground = s.onGround ? 1.0f : 0.0f;
    // True airspeed grows with altitude: 90 kt at the top, about 666 m, gives 46.8 m/s instead of
    // 46.3.
    const float tas = static_cast<float>(s.iasKts * kKtsToMs * (1 + s.altitudeM / 60000.0));
    // Indicated airspeed is passed in knots, true airspeed and ground speed in metres per second.
    peer.setDataref("sim/flightmodel/position/indicated_airspeed", {s.iasKts});
    peer.setDataref("sim/flightmodel/position/true_airspeed", {tas});
    peer.setDataref("sim/flightmodel/position/groundspeed", {s.groundSpeedMs});
    peer.setDataref("sim/flightmodel/misc/machno", {tas / 340.0f});
    peer.setDataref("sim/flightmodel2/misc/AoA_angle_degrees", {s.aoa});
    peer.setDataref("sim/flightmodel/position/vh_ind_fpm", {s.verticalFpm});
    peer.setDataref("sim/cockpit2/gauges/indicators/wind_speed_kts", {8.0f});
    peer.setDataref("sim/weather/wind_direction_degt", {250.0f});
    // The scripted heading stays between 90 and 270, so taking 2 off needs no wrap at 0.
    peer.setDataref("sim/flightmodel/position/mag_psi", {s.heading - 2.0f});
    peer.setDataref("sim/flightmodel/ground/surface_texture_type", {ground > 0 ? 1.0f : 0.0f});
    peer.setDataref("sim/cockpit2/annunciators/stall_warning", {s.stallWarning ? 1.0f : 0.0f});
    peer.setDataref("sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot",
                    {static_cast<float>(s.aglFt)});
    peer.setDataref("sim/cockpit2/controls/total_roll_ratio", {s.ctrlRoll});
    peer.setDataref("sim/cockpit2/controls/total_pitch_ratio", {s.ctrlPitch});
    peer.setDataref("sim/cockpit/autopilot/autopilot_mode", {0.0f});
    peer.setDataref("sim/flightmodel2/misc/has_crashed", {0.0f});
    // A twin: engines 1 and 2 of X-Plane's eight slots run.
    std::vector<float> rpm(8, 0.0f);
    rpm[0] = rpm[1] = s.rpm;
    peer.setDataref("sim/cockpit2/engine/indicators/engine_speed_rpm", rpm);
    // Three gear legs of X-Plane's ten slots.
    std::vector<float> onGround(10, 0.0f);
    onGround[0] = onGround[1] = onGround[2] = ground;
    peer.setDataref("sim/flightmodel2/gear/on_ground", onGround);
    peer.setDataref("sim/flightmodel2/controls/elevator_trim", {s.verticalFpm > 0 ? 0.1f : 0.0f});
    peer.setDataref("sim/flightmodel2/controls/aileron_trim", {0.0f});
}
