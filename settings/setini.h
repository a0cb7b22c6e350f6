// The effect settings over Effect.ini in the working directory: one member
// per key, the first-run defaults, the default set and the numbered custom
// sets, and the simulator choice. Every operation reads the file anew and is
// one step between processes (IniFile); an absent key reads as 0. Every
// write is whole or not at all, and a failure is told. A file that cannot
// be read is never written: its keys read as absent and the failure is told.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "uart_records.h"

// What the flag/state value read from Effect.ini says about the file.
struct FlagState {
    enum class Kind {
        FirstRun,  // absent or 0: the file was never initialised
        Set,       // any other whole number: the active set
        Damaged,   // present but not a whole number ("abc", "1.5", "")
    };
    Kind kind = Kind::FirstRun;
    int set = 0;  // the active set when kind is Set
};
FlagState flagStateOf(const QVariant &stored);

class setini : public QSettings {
public:
    setini();
    ~setini() override = default;

    // First run (flag/state 0 or absent): writes the defaults and returns 0.
    // A damaged flag/state or a file that cannot be read: logs a warning,
    // writes nothing and returns 1, so the caller loads the default set and
    // the user's file stays as it is.
    // Otherwise reads serial/num into its member, writes the default set's
    // keys that are absent with their first-run values, and returns
    // flag/state. A write that fails is logged as a warning.
    int init();
    void loadDefaultConf();
    void loadUserConf(const QString &number);
    // saveUserConf's result when the file could not be written.
    static constexpr int kNotWritten = -1;
    // 0 (and nothing written) when the file has no flag/state; 1 when the
    // set was written; kNotWritten (file unchanged) when the write failed.
    int saveUserConf(const QString &number);
    // False when the file could not be written (it is left unchanged).
    bool writeConfSelection(const QString &number, int state);
    // False, with a warning logged, when the file could not be written.
    bool writeSimulator(int index);
    // Effect.ini's absolute path, as the messages name it.
    static QString filePath();
    // Why the last read or write that failed failed ("the file could not be
    // read: ...", "No space left on device", ...). Every failure is also
    // logged as a warning naming the file, what was not read or saved and why.
    QString lastError() const { return lastError_; }
    // 0 X-Plane, 1 MSFS, 2 Prepar3D; 0 when absent.
    int readSimulator();

    // Kept for the file's other users; the program itself calls none of these.
    // Writes value under group/key+suffix: 1, or 0 (nothing written) when the
    // file has no flag/state or could not be written.
    int writeIfSet(const QString &group, const QString &key, const QString &suffix,
                   const QVariant &value);
    // Writes both stored channel records' curve values into name.ini unless
    // that file has a flag/state; always records config/name=1 here.
    void writeChannelIni(const QString &name);
    // Removes every child group of that exact name with all its keys.
    void removeGroup(const QString &name);
    // The keys of the "config" group; the list stays as it is without one.
    void listChannelIni(QStringList &names);

    int flag_state = 0;
    int serial_num = 0;
    int Trim_state = 0;                     // Trim/state
    int Trim_softtrim = 0;                  // Trim/softtrim
    int Trim_softtrimspd = 0;               // Trim/softtrimspd
    int Engine_state = 0;                   // Engine/state
    int Engine_force_precent = 0;           // Engine/force_precent
    int physics_state = 0;                  // physics/state
    int physics_force_precent = 0;          // physics/force_precent
    int physics_speed_start = 0;            // physics/speed_start
    int physics_speed_middle = 0;           // physics/speed_middle
    int Dynamic_state = 0;                  // Dynamic/state
    float Dynamic_pitch_mid = 0;            // Dynamic/pitch_mid
    float Dynamic_roll_mid = 0;             // Dynamic/roll_mid
    float Dynamic_pitch_max = 0;            // Dynamic/pitch_max
    float Dynamic_roll_max = 0;             // Dynamic/roll_max
    float Dynamic_pitch_ratio = 0;          // Dynamic/pitch_ratio
    float Dynamic_roll_ratio = 0;           // Dynamic/roll_ratio
    float Dynamic_pitch_zone = 0;           // Dynamic/pitch_zone
    float Dynamic_roll_zone = 0;            // Dynamic/roll_zone
    float softTrim_speed = 0;               // softTrim/speed
    int physics_prop = 0;                   // physics/prop
    int physics_prop_ele = 0;               // physics/prop_ele
    int physics_prop_ail = 0;               // physics/prop_ail
    int physics_prop_rud = 0;               // physics/prop_rud
    int physics_rpm_idle = 0;               // physics/rpm_idle
    int physics_rpm_middle = 0;             // physics/rpm_middle
    int Ground_state = 0;                   // Ground/state
    int Ground_force_precent_min = 0;       // Ground/force_precent_min
    int Ground_force_precent_max = 0;       // Ground/force_precent_max
    int Ground_Ele = 0;                     // Ground/Ele
    int Ground_Ail = 0;                     // Ground/Ail
    int Ground_Rudder = 0;                  // Ground/Rudder
    int Ground_speed = 0;                   // Ground/speed
    int Ground_setting = 0;                 // Ground/setting
    float Ground_Height = 0;                // Ground/Height
    int Ground_Landing = 0;                 // Ground/Landing
    int Ground_type = 0;                    // Ground/type
    int Ground_landmax = 0;                 // Ground/landmax
    int Turbulences_state = 0;              // Turbulences/state
    int Turbulences_force_precent_min = 0;  // Turbulences/force_precent_min
    int Turbulences_force_precent_max = 0;  // Turbulences/force_precent_max
    int Turbulences_sensitivity = 0;        // Turbulences/sensitivity
    int Turbulences_ramp = 0;               // Turbulences/ramp
    int stick_state = 0;                    // stick/state
    int stick_user = 0;                     // stick/user
    int stick_speed_min = 0;                // stick/speed_min
    int stick_speed_max = 0;                // stick/speed_max
    float stick_aoa_min = 0;                // stick/aoa_min
    float stick_aoa_max = 0;                // stick/aoa_max
    int stick_over = 0;                     // stick/over
    int stick_speed_over = 0;               // stick/speed_over
    int stick_ele = 0;                      // stick/ele
    int stick_rudder = 0;                   // stick/rudder
    int stick_force_precent = 0;            // stick/force_precent
    int ap_state = 0;                       // ap/state

    // The last user configuration replies of channel 0 and 1.
    UART_get_chan_config_t chanConfig[2]{};

private:
    void loadEffectKeys(const QString &prefix);

    QString lastError_;
};
