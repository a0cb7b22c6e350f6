#pragma once

// A scripted circuit for the emulated X-Plane: parked, take-off roll,
// climb, a 180 degree banked turn, descent, flare with a short stall
// warning, touch-down and roll-out, then over again. Values are kept as
// X-Plane reports them (metres and m/s where X-Plane uses them).

class XPlanePeer;

class ScriptedFlight {
public:
    static constexpr double kLoopSeconds = 150.0;
    static constexpr double kFieldElevationM = 300.0;

    struct State {
        const char *phase = "parked";
        double latitude = 0, longitude = 0;
        double altitudeM = 0;  // above sea level
        double aglFt = 0;
        float pitch = 0, roll = 0, heading = 0;  // degrees
        float iasKts = 0, groundSpeedMs = 0, verticalFpm = 0, aoa = 0;
        float rpm = 0, throttle = 0, flaps = 0;
        float ctrlPitch = 0, ctrlRoll = 0;
        bool onGround = true, gearDown = true, stallWarning = false;
    };

    ScriptedFlight();
    // Advances the script by dt seconds (wrapping after kLoopSeconds).
    void step(double dt);
    double time() const { return t_; }
    const State &state() const { return s_; }
    // Hands the current state to the peer (position, terrain, controls and
    // the datarefs the Vornix reader asks for).
    void apply(XPlanePeer &peer) const;

private:
    void evaluate(double dt);

    double t_ = 0;
    State s_;
};
