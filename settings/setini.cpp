/*
 * Keeps the effect settings in Effect.ini: a first start writes the default set, later calls load
 * a set into the members or store the members as a custom set. The default set uses bare keys, a
 * custom set the same keys behind a prefix, and flag/state with serial/num records the selection.
 * Each routine that touches a file opens its own IniFile, queues its changes there and saves them
 * together. Failures go to the log and to lastError_, which no success here clears, so it tells
 * the latest failure and not the outcome of the latest call.
 */
#include "setini.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

#include "ini_file.h"

namespace {

// A relative name, so the file is the one in the working folder at the time of each call; changing
// that folder during a run would switch to another file.
const QString kFileName = QStringLiteral("Effect.ini");
// flag/state of the default set.
constexpr int kDefaultSetState = 1;

// Default of every key, written once by the first-run initialisation, in
// the type the file has always carried it.
struct KeyDefault {
    // Group and name joined by a slash, in Latin-1, since the users of the table wrap it in
    // QLatin1String.
    const char *key;
    QVariant value;
};

// Returns the table and puts its length in count. The table is a local static: built at the first
// call and valid until the program ends, so callers may keep the pointer. A new effect key needs a
// row here, a line in loadEffectKeys and one in saveUserConf; without the row it would load as 0
// from the default set.
const KeyDefault *keyDefaults(int &count) {
    static const KeyDefault defaults[] = {
        {"flag/state", QVariant(QStringLiteral("1"))},
        {"serial/num", QVariant(QStringLiteral("0"))},
        {"Trim/state", QVariant(QStringLiteral("1"))},
        {"Trim/softtrim", QVariant(QStringLiteral("0"))},
        {"Trim/softtrimspd", QVariant(QStringLiteral("5"))},
        {"Engine/state", QVariant(int(1))},
        {"Engine/force_precent", QVariant(int(20))},
        {"physics/state", QVariant(int(1))},
        {"physics/force_precent", QVariant(int(-20))},
        {"physics/speed_start", QVariant(int(10))},
        {"physics/speed_middle", QVariant(int(30))},
        {"Dynamic/state", QVariant(int(1))},
        {"Dynamic/pitch_mid", QVariant(double(30.0))},
        {"Dynamic/roll_mid", QVariant(double(30.0))},
        {"Dynamic/pitch_max", QVariant(double(120.0))},
        {"Dynamic/roll_max", QVariant(double(120.0))},
        {"Dynamic/pitch_ratio", QVariant(double(10.0))},
        {"Dynamic/roll_ratio", QVariant(double(10.0))},
        {"Dynamic/pitch_zone", QVariant(double(1.0))},
        {"Dynamic/roll_zone", QVariant(double(1.0))},
        {"softTrim/speed", QVariant(int(2))},
        {"physics/prop", QVariant(int(1))},
        {"physics/prop_ele", QVariant(int(1))},
        {"physics/prop_ail", QVariant(int(0))},
        {"physics/prop_rud", QVariant(int(0))},
        {"physics/rpm_idle", QVariant(int(600))},
        {"physics/rpm_middle", QVariant(int(2500))},
        {"Ground/state", QVariant(int(1))},
        {"Ground/force_precent_min", QVariant(int(5))},
        {"Ground/force_precent_max", QVariant(int(15))},
        {"Ground/Ele", QVariant(int(1))},
        {"Ground/Ail", QVariant(int(0))},
        {"Ground/Rudder", QVariant(int(0))},
        {"Ground/speed", QVariant(int(65))},
        {"Ground/setting", QVariant(int(100))},
        {"Ground/Height", QVariant(double(2.4))},
        {"Ground/Landing", QVariant(int(1))},
        {"Ground/type", QVariant(int(0))},
        {"Ground/landmax", QVariant(int(50))},
        {"Turbulences/state", QVariant(int(0))},
        {"Turbulences/force_precent_min", QVariant(int(0))},
        {"Turbulences/force_precent_max", QVariant(int(50))},
        {"Turbulences/sensitivity", QVariant(int(50))},
        {"Turbulences/ramp", QVariant(int(5))},
        {"stick/state", QVariant(int(1))},
        {"stick/user", QVariant(int(1))},
        {"stick/speed_min", QVariant(int(50))},
        {"stick/speed_max", QVariant(int(35))},
        {"stick/aoa_min", QVariant(double(10.0))},
        {"stick/aoa_max", QVariant(double(20.0))},
        {"stick/over", QVariant(int(0))},
        {"stick/speed_over", QVariant(int(0))},
        {"stick/ele", QVariant(int(1))},
        {"stick/rudder", QVariant(int(0))},
        {"stick/force_precent", QVariant(int(100))},
        {"ap/state", QVariant(int(1))},
        {"flag/simulator", QVariant(QStringLiteral("1"))},
    };
    count = static_cast<int>(sizeof(defaults) / sizeof(defaults[0]));
    return defaults;
}

// The value as the file spells it; a value with commas reads as a list.
QString storedText(const QVariant &stored) {
    // QVariant::toString gives an empty text for a list of several items, so a damaged value such
    // as 1,2 would vanish from the log message; joined, it is logged as "1, 2".
    return stored.type() == QVariant::StringList ? stored.toStringList().join(QStringLiteral(", "))
                                                 : stored.toString();
}

// A flag/state that is no number is not a first run: the file holds the
// user's sets and simulator choice, so it is reported and left alone.
void warnDamagedFlag(const QVariant &stored) {
    const QString message = QStringLiteral(
        "%1: flag/state \"%2\" is not a whole number; the default set is used and the file is "
        "left as it is");
    // Both texts go into one arg() call, which replaces the markers in a single pass: a "%2" that
    // happens to stand in the path or in the stored value is not replaced in turn.
    qWarning().noquote() << message.arg(QFileInfo(kFileName).absoluteFilePath(),
                                        storedText(stored));
}

// True when the file could be read; otherwise the failure is logged with the
// file, what was not read and why, and its cause kept in error. Such a file
// reads as empty and is never written.
bool readable(const IniFile &file, const QString &what, QString &error) {
    if (file.readable()) {
        return true;
    }
    // Written only on failure. Callers that only read may ignore the result and go on, since the
    // file then yields no values.
    error = file.error();
    qWarning().noquote()
        << QStringLiteral("%1: %2 not read: %3").arg(file.path(), what, file.error());
    return false;
}

// Saves the file; a failure is logged with the file, what was not saved and
// why, and its cause kept in error.
bool saveOrWarn(IniFile &file, const QString &what, QString &error) {
    if (file.save()) {
        return true;
    }
    // The file still has its earlier content at this point, so the caller may try again with a new
    // IniFile.
    error = file.error();
    qWarning().noquote()
        << QStringLiteral("%1: %2 not saved: %3").arg(file.path(), what, file.error());
    return false;
}

// A file with a selection whose default set lost keys (Effect.ini removed
// during a run, then a selection written): the absent ones come back with
// their first-run values, every key present is kept.
void restoreDefaultSet(IniFile &file, QString &error) {
    // The selection and the simulator choice are the user's: never written here.
    const QStringList selection = {QStringLiteral("flag/state"), QStringLiteral("serial/num"),
                                   QStringLiteral("flag/simulator")};
    // Walks the first-run table and queues each absent key, so the keys restored here cannot drift
    // from those the first run writes.
    int count = 0;
    const KeyDefault *defaults = keyDefaults(count);
    QStringList restored;
    for (int i = 0; i < count; ++i) {
        const QString key = QLatin1String(defaults[i].key);
        if (!selection.contains(key) && !file.contains(key)) {
            file.setValue(key, defaults[i].value);
            restored << key;
        }
    }
    // The ordinary start ends here, with nothing to save and nothing to log.
    if (restored.isEmpty()) {
        return;
    }
    const QString what = QStringLiteral("the default set's %1 missing keys").arg(restored.size());
    // A failed save does not stop the start: init() still returns the selected set, and only
    // lastError_ and the log tell.
    if (saveOrWarn(file, what, error)) {
        qInfo().noquote() << QStringLiteral("%1: the default set lacked %2 keys; written again")
                                 .arg(file.path())
                                 .arg(restored.size());
    }
}

}  // namespace

// Sorts the stored flag/state into three cases: absent or 0 is a first run, another whole number
// is the selected set, and the rest is damaged. So "3" gives Set with 3, "0" gives FirstRun and
// "abc" gives Damaged. The distinction matters because init() writes the defaults over the file's
// values only for FirstRun.
FlagState flagStateOf(const QVariant &stored) {
    // An invalid variant means that the key is absent. A key that is there but holds no number
    // must not end up in this case, or the user's selection would be overwritten.
    if (!stored.isValid()) {
        return {FlagState::Kind::FirstRun, 0};
    }
    // QVariant's own conversion wraps text beyond the int range; the
    // string's conversion refuses it.
    bool isNumber = false;
    // For example, "4294967297" is 2^32 + 1: wrapped to an int it would pass as set 1, whereas the
    // string's conversion fails and the value counts as damaged.
    const int value = stored.type() == QVariant::String ? stored.toString().toInt(&isNumber)
                                                        : stored.toInt(&isNumber);
    if (!isNumber) {
        return {FlagState::Kind::Damaged, 0};
    }
    // 0 marks a file whose defaults have not been written; saveUserConf and writeIfSet refuse to
    // write while it stands. Negative numbers are not singled out and count as a set.
    if (value == 0) {
        return {FlagState::Kind::FirstRun, 0};
    }
    return {FlagState::Kind::Set, value};
}

// The base class gets only a parent. The routines below read and write through IniFile and not
// through this object's own QSettings storage.
setini::setini() : QSettings(nullptr) {}

// Finds the set to start with. Returns flag/state for an initialised file, 1 when the file cannot
// be read or its flag is damaged (it is not written then), and 0 after a first run, even if saving
// the defaults failed. The effect members are not loaded here: that takes loadDefaultConf or
// loadUserConf.
int setini::init() {
    // Opened for change although it may only be read: the test for a first run and the writing of
    // the defaults must share one exclusive lock. Of two processes starting together, the second
    // then finds flag/state 1 and does not write the defaults again.
    IniFile file(kFileName, IniFile::Access::Change);
    if (!readable(file, QStringLiteral("the settings"), lastError_)) {
        return kDefaultSetState;
    }
    const QVariant stored = file.value(QStringLiteral("flag/state"));
    const FlagState flag = flagStateOf(stored);
    switch (flag.kind) {
        case FlagState::Kind::Set:
            // Only this case sets serial_num. restoreDefaultSet leaves the selection keys alone,
            // so an absent serial/num simply reads as 0.
            serial_num = file.value(QStringLiteral("serial/num")).toInt();
            restoreDefaultSet(file, lastError_);
            return flag.set;
        case FlagState::Kind::Damaged:
            warnDamagedFlag(stored);
            return kDefaultSetState;
        case FlagState::Kind::FirstRun:
            break;
    }
    int count = 0;
    const KeyDefault *defaults = keyDefaults(count);
    // Replaces every key of the table, the selection and the simulator choice included. Keys
    // outside it, such as those of custom sets, are not queued and so not changed.
    for (int i = 0; i < count; ++i) {
        file.setValue(QLatin1String(defaults[i].key), defaults[i].value);
    }
    saveOrWarn(file, QStringLiteral("the first-run settings"), lastError_);
    // The caller sees 0 this once; the file now holds flag/state 1, so after a successful save the
    // next start returns 1.
    return 0;
}

// Resolved against the working folder at each call, in the same way as the path in the
// damaged-flag warning.
QString setini::filePath() {
    return QFileInfo(kFileName).absoluteFilePath();
}

// An empty prefix leaves the bare keys, which are the ones init() writes and restores.
void setini::loadDefaultConf() {
    loadEffectKeys(QString());
}

// Number "2" gives the prefix "2user_", so Trim/state is read from "2user_Trim/state": each custom
// set has its own groups, such as "2user_Trim". saveUserConf builds the same prefix, and the two
// must change together.
void setini::loadUserConf(const QString &number) {
    loadEffectKeys(number + QStringLiteral("user_"));
}

// Fills the members from one set, all from a single reading of the file, so that a save by another
// process cannot mix old and new values. An absent key or one that is no number loads as 0, not as
// its default; for the default set, init() has put absent keys back beforehand.
void setini::loadEffectKeys(const QString &prefix) {
    IniFile file(kFileName, IniFile::Access::Read);
    // The result is not needed: a file that cannot be read yields no values, every member below
    // becomes 0, and the cause is in lastError_.
    readable(file, QStringLiteral("the effect settings"), lastError_);
    // The selection is read without the prefix, since it belongs to the file and not to one set.
    // These two members thus show what the file has selected, which may differ from the set being
    // loaded.
    flag_state = file.value(QStringLiteral("flag/state")).toInt();
    serial_num = file.value(QStringLiteral("serial/num")).toInt();
    Trim_state = file.value(prefix + QStringLiteral("Trim/state")).toInt();
    Trim_softtrim = file.value(prefix + QStringLiteral("Trim/softtrim")).toInt();
    Trim_softtrimspd = file.value(prefix + QStringLiteral("Trim/softtrimspd")).toInt();
    Engine_state = file.value(prefix + QStringLiteral("Engine/state")).toInt();
    Engine_force_precent = file.value(prefix + QStringLiteral("Engine/force_precent")).toInt();
    physics_state = file.value(prefix + QStringLiteral("physics/state")).toInt();
    physics_force_precent = file.value(prefix + QStringLiteral("physics/force_precent")).toInt();
    physics_speed_start = file.value(prefix + QStringLiteral("physics/speed_start")).toInt();
    physics_speed_middle = file.value(prefix + QStringLiteral("physics/speed_middle")).toInt();
    Dynamic_state = file.value(prefix + QStringLiteral("Dynamic/state")).toInt();
    Dynamic_pitch_mid = file.value(prefix + QStringLiteral("Dynamic/pitch_mid")).toFloat();
    Dynamic_roll_mid = file.value(prefix + QStringLiteral("Dynamic/roll_mid")).toFloat();
    Dynamic_pitch_max = file.value(prefix + QStringLiteral("Dynamic/pitch_max")).toFloat();
    Dynamic_roll_max = file.value(prefix + QStringLiteral("Dynamic/roll_max")).toFloat();
    Dynamic_pitch_ratio = file.value(prefix + QStringLiteral("Dynamic/pitch_ratio")).toFloat();
    Dynamic_roll_ratio = file.value(prefix + QStringLiteral("Dynamic/roll_ratio")).toFloat();
    Dynamic_pitch_zone = file.value(prefix + QStringLiteral("Dynamic/pitch_zone")).toFloat();
    Dynamic_roll_zone = file.value(prefix + QStringLiteral("Dynamic/roll_zone")).toFloat();
    // The one value with a whole-number default that is read as a float, so a fraction stored in
    // the file survives this conversion.
    softTrim_speed = file.value(prefix + QStringLiteral("softTrim/speed")).toFloat();
    physics_prop = file.value(prefix + QStringLiteral("physics/prop")).toInt();
    physics_prop_ele = file.value(prefix + QStringLiteral("physics/prop_ele")).toInt();
    physics_prop_ail = file.value(prefix + QStringLiteral("physics/prop_ail")).toInt();
    physics_prop_rud = file.value(prefix + QStringLiteral("physics/prop_rud")).toInt();
    physics_rpm_idle = file.value(prefix + QStringLiteral("physics/rpm_idle")).toInt();
    physics_rpm_middle = file.value(prefix + QStringLiteral("physics/rpm_middle")).toInt();
    Ground_state = file.value(prefix + QStringLiteral("Ground/state")).toInt();
    Ground_force_precent_min =
        file.value(prefix + QStringLiteral("Ground/force_precent_min")).toInt();
    Ground_force_precent_max =
        file.value(prefix + QStringLiteral("Ground/force_precent_max")).toInt();
    Ground_Ele = file.value(prefix + QStringLiteral("Ground/Ele")).toInt();
    Ground_Ail = file.value(prefix + QStringLiteral("Ground/Ail")).toInt();
    Ground_Rudder = file.value(prefix + QStringLiteral("Ground/Rudder")).toInt();
    Ground_speed = file.value(prefix + QStringLiteral("Ground/speed")).toInt();
    Ground_setting = file.value(prefix + QStringLiteral("Ground/setting")).toInt();
    Ground_Height = file.value(prefix + QStringLiteral("Ground/Height")).toFloat();
    Ground_Landing = file.value(prefix + QStringLiteral("Ground/Landing")).toInt();
    Ground_type = file.value(prefix + QStringLiteral("Ground/type")).toInt();
    Ground_landmax = file.value(prefix + QStringLiteral("Ground/landmax")).toInt();
    Turbulences_state = file.value(prefix + QStringLiteral("Turbulences/state")).toInt();
    Turbulences_force_precent_min =
        file.value(prefix + QStringLiteral("Turbulences/force_precent_min")).toInt();
    Turbulences_force_precent_max =
        file.value(prefix + QStringLiteral("Turbulences/force_precent_max")).toInt();
    Turbulences_sensitivity =
        file.value(prefix + QStringLiteral("Turbulences/sensitivity")).toInt();
    Turbulences_ramp = file.value(prefix + QStringLiteral("Turbulences/ramp")).toInt();
    stick_state = file.value(prefix + QStringLiteral("stick/state")).toInt();
    stick_user = file.value(prefix + QStringLiteral("stick/user")).toInt();
    stick_speed_min = file.value(prefix + QStringLiteral("stick/speed_min")).toInt();
    stick_speed_max = file.value(prefix + QStringLiteral("stick/speed_max")).toInt();
    stick_aoa_min = file.value(prefix + QStringLiteral("stick/aoa_min")).toFloat();
    stick_aoa_max = file.value(prefix + QStringLiteral("stick/aoa_max")).toFloat();
    stick_over = file.value(prefix + QStringLiteral("stick/over")).toInt();
    stick_speed_over = file.value(prefix + QStringLiteral("stick/speed_over")).toInt();
    stick_ele = file.value(prefix + QStringLiteral("stick/ele")).toInt();
    stick_rudder = file.value(prefix + QStringLiteral("stick/rudder")).toInt();
    stick_force_precent = file.value(prefix + QStringLiteral("stick/force_precent")).toInt();
    ap_state = file.value(prefix + QStringLiteral("ap/state")).toInt();
}

// Stores the effect members as custom set number. Returns 1 when saved, 0 when the file has no
// initialised selection, and kNotWritten when it could not be read or saved; lastError_ is set
// only in that last case. The selection is not changed: writeConfSelection does that.
int setini::saveUserConf(const QString &number) {
    IniFile file(kFileName, IniFile::Access::Change);
    if (!readable(file, QStringLiteral("custom set ") + number, lastError_)) {
        return kNotWritten;
    }
    // Text that is no number also converts to 0, so a file that init() reports as damaged is not
    // written here either.
    if (file.value(QStringLiteral("flag/state")).toInt() == 0) {
        return 0;
    }
    const QString prefix = number + QStringLiteral("user_");
    // The members are stored as they stand, so they must have been loaded or set beforehand. Each
    // call only queues a value; a key left out here would keep the value of an earlier save of the
    // same set, or load as 0 if there was none.
    file.setValue(prefix + QStringLiteral("Trim/state"), Trim_state);
    file.setValue(prefix + QStringLiteral("Trim/softtrim"), Trim_softtrim);
    file.setValue(prefix + QStringLiteral("Trim/softtrimspd"), Trim_softtrimspd);
    file.setValue(prefix + QStringLiteral("Engine/state"), Engine_state);
    file.setValue(prefix + QStringLiteral("Engine/force_precent"), Engine_force_precent);
    file.setValue(prefix + QStringLiteral("physics/state"), physics_state);
    file.setValue(prefix + QStringLiteral("physics/force_precent"), physics_force_precent);
    file.setValue(prefix + QStringLiteral("physics/speed_start"), physics_speed_start);
    file.setValue(prefix + QStringLiteral("physics/speed_middle"), physics_speed_middle);
    file.setValue(prefix + QStringLiteral("Dynamic/state"), Dynamic_state);
    file.setValue(prefix + QStringLiteral("Dynamic/pitch_mid"), Dynamic_pitch_mid);
    file.setValue(prefix + QStringLiteral("Dynamic/roll_mid"), Dynamic_roll_mid);
    file.setValue(prefix + QStringLiteral("Dynamic/pitch_max"), Dynamic_pitch_max);
    file.setValue(prefix + QStringLiteral("Dynamic/roll_max"), Dynamic_roll_max);
    file.setValue(prefix + QStringLiteral("Dynamic/pitch_ratio"), Dynamic_pitch_ratio);
    file.setValue(prefix + QStringLiteral("Dynamic/roll_ratio"), Dynamic_roll_ratio);
    file.setValue(prefix + QStringLiteral("Dynamic/pitch_zone"), Dynamic_pitch_zone);
    file.setValue(prefix + QStringLiteral("Dynamic/roll_zone"), Dynamic_roll_zone);
    file.setValue(prefix + QStringLiteral("softTrim/speed"), softTrim_speed);
    file.setValue(prefix + QStringLiteral("physics/prop"), physics_prop);
    file.setValue(prefix + QStringLiteral("physics/prop_ele"), physics_prop_ele);
    file.setValue(prefix + QStringLiteral("physics/prop_ail"), physics_prop_ail);
    file.setValue(prefix + QStringLiteral("physics/prop_rud"), physics_prop_rud);
    file.setValue(prefix + QStringLiteral("physics/rpm_idle"), physics_rpm_idle);
    file.setValue(prefix + QStringLiteral("physics/rpm_middle"), physics_rpm_middle);
    file.setValue(prefix + QStringLiteral("Ground/state"), Ground_state);
    file.setValue(prefix + QStringLiteral("Ground/force_precent_min"), Ground_force_precent_min);
    file.setValue(prefix + QStringLiteral("Ground/force_precent_max"), Ground_force_precent_max);
    file.setValue(prefix + QStringLiteral("Ground/Ele"), Ground_Ele);
    file.setValue(prefix + QStringLiteral("Ground/Ail"), Ground_Ail);
    file.setValue(prefix + QStringLiteral("Ground/Rudder"), Ground_Rudder);
    file.setValue(prefix + QStringLiteral("Ground/speed"), Ground_speed);
    file.setValue(prefix + QStringLiteral("Ground/setting"), Ground_setting);
    file.setValue(prefix + QStringLiteral("Ground/Height"), Ground_Height);
    file.setValue(prefix + QStringLiteral("Ground/Landing"), Ground_Landing);
    file.setValue(prefix + QStringLiteral("Ground/type"), Ground_type);
    file.setValue(prefix + QStringLiteral("Ground/landmax"), Ground_landmax);
    file.setValue(prefix + QStringLiteral("Turbulences/state"), Turbulences_state);
    file.setValue(prefix + QStringLiteral("Turbulences/force_precent_min"),
                  Turbulences_force_precent_min);
    file.setValue(prefix + QStringLiteral("Turbulences/force_precent_max"),
                  Turbulences_force_precent_max);
    file.setValue(prefix + QStringLiteral("Turbulences/sensitivity"), Turbulences_sensitivity);
    file.setValue(prefix + QStringLiteral("Turbulences/ramp"), Turbulences_ramp);
    file.setValue(prefix + QStringLiteral("stick/state"), stick_state);
    file.setValue(prefix + QStringLiteral("stick/user"), stick_user);
    file.setValue(prefix + QStringLiteral("stick/speed_min"), stick_speed_min);
    file.setValue(prefix + QStringLiteral("stick/speed_max"), stick_speed_max);
    file.setValue(prefix + QStringLiteral("stick/aoa_min"), stick_aoa_min);
    file.setValue(prefix + QStringLiteral("stick/aoa_max"), stick_aoa_max);
    file.setValue(prefix + QStringLiteral("stick/over"), stick_over);
    file.setValue(prefix + QStringLiteral("stick/speed_over"), stick_speed_over);
    file.setValue(prefix + QStringLiteral("stick/ele"), stick_ele);
    file.setValue(prefix + QStringLiteral("stick/rudder"), stick_rudder);
    file.setValue(prefix + QStringLiteral("stick/force_precent"), stick_force_precent);
    file.setValue(prefix + QStringLiteral("ap/state"), ap_state);
    // One save for the whole set: either all of its keys take their new values or none does.
    return saveOrWarn(file, QStringLiteral("custom set ") + number, lastError_) ? 1 : kNotWritten;
}

// Records which set is selected, without testing flag/state first. If Effect.ini was removed
// during the run, this creates a file with only these two keys; given a state other than 0, the
// next init() finds a selection and restores the missing defaults.
bool setini::writeConfSelection(const QString &number, int state) {
    // No separate test for a readable file is needed: one that could not be read cannot be saved,
    // so saveOrWarn reports it and the result is false.
    IniFile file(kFileName, IniFile::Access::Change);
    file.setValue(QStringLiteral("serial/num"), number);
    // Queued together with the number, so that the file never pairs a new number with an old
    // state.
    file.setValue(QStringLiteral("flag/state"), state);
    return saveOrWarn(file,
                      QStringLiteral("the selection of set %1 (state %2)").arg(number).arg(state),
                      lastError_);
}

// Returns true when the file holds the choice afterwards, whether it was written now or was there
// already. An unreadable file shows no stored value, goes on to the save and fails there.
bool setini::writeSimulator(int index) {
    IniFile file(kFileName, IniFile::Access::Change);
    const QString key = QStringLiteral("flag/simulator");
    // Selecting the stored simulator at start writes nothing: the file is
    // rewritten only for a real change.
    const QVariant stored = file.value(key);
    // Text that is no number converts to 0 and would look equal to index 0; this flag tells the
    // two apart. It is tested last in the condition because the conversion before it sets it.
    bool number = false;
    if (stored.isValid() && stored.toString().toInt(&number) == index && number) {
        return true;
    }
    file.setValue(key, index);
    return saveOrWarn(file, QStringLiteral("the simulator choice %1").arg(index), lastError_);
}

// An absent choice, one that is no number and an unreadable file all give 0; of these only the
// unreadable file leaves a message in lastError_.
int setini::readSimulator() {
    IniFile file(kFileName, IniFile::Access::Read);
    readable(file, QStringLiteral("the simulator choice"), lastError_);
    return file.value(QStringLiteral("flag/simulator")).toInt();
}

// Writes a single key, named group/key with the suffix appended: "Trim", "state" and "_a" give
// "Trim/state_a". Returns 1 only when it was saved. Unlike saveUserConf it returns 0 both for a
// file without an initialised selection and for a failure, so the caller cannot tell them apart by
// the result.
int setini::writeIfSet(const QString &group, const QString &key, const QString &suffix,
                       const QVariant &value) {
    IniFile file(kFileName, IniFile::Access::Change);
    if (!readable(file, group + QLatin1Char('/') + key + suffix, lastError_)) {
        return 0;
    }
    // Keeps a lone key out of a file that has not had its first run, where init() is still to
    // write the defaults.
    if (file.value(QStringLiteral("flag/state")).toInt() == 0) {
        return 0;
    }
    const QString name = group + QLatin1Char('/') + key + suffix;
    file.setValue(name, value);
    return saveOrWarn(file, name, lastError_) ? 1 : 0;
}

// Writes slopes, points, damping, inertia and default speed of both channels into a file called
// name plus ".ini", then enters the name in the config group of Effect.ini, where listChannelIni
// finds it.
void setini::writeChannelIni(const QString &name) {
    if (name.isEmpty()) {
        qWarning() << "Effect.ini: a channel file needs a name; nothing written";
        return;
    }
    {
        // The inner scope ends this operation before the one on Effect.ini begins. Both files can
        // lie in the same folder, and the second exclusive lock on it would otherwise wait for the
        // first.
        IniFile channels(name + QStringLiteral(".ini"), IniFile::Access::Change);
        // This routine puts no flag/state into a channel file, so a second call with the same name
        // replaces the values. A file that carries one other than 0 keeps its content.
        if (channels.value(QStringLiteral("flag/state")).toInt() == 0) {
            const struct {
                const char *axis;
                const UART_get_chan_config_t &record;
            } axes[] = {{"Pitch/", chanConfig[0]}, {"Roll/", chanConfig[1]}};
            for (const auto &axis : axes) {
                const UART_get_chan_config_t &r = axis.record;
                const struct {
                    // The names in the table below become the keys in the file, so changing one
                    // leaves existing channel files with the old key.
                    const char *key;
                    float value;
                } values[] = {
                    {"slope_1", r.slope_1},
                    {"slope_2", r.slope_2},
                    {"slope_3", r.slope_3},
                    {"point_1", r.point_1},
                    {"point_2", r.point_2},
                    {"damping_variable", r.damping_variable},
                    {"inertia_variable", r.inertia_variable},
                    {"HW_default_speed", r.HW_default_speed},
                };
                // The name is repeated in the group: for "yoke" the first key is
                // "yokePitch/slope_1" in yoke.ini, and the second channel's keys start with
                // "yokeRoll/".
                const QString prefix = name + QLatin1String(axis.axis);
                for (const auto &v : values) {
                    channels.setValue(prefix + QLatin1String(v.key), v.value);
                }
            }
            saveOrWarn(channels, QStringLiteral("the channel values"), lastError_);
        }
    }
    IniFile file(kFileName, IniFile::Access::Change);
    // The 1 is only a marker: listChannelIni takes the key names and does not look at the values.
    // Entering the same name again therefore adds no second entry.
    file.setValue(QStringLiteral("config/") + name, 1);
    saveOrWarn(file, QStringLiteral("config/") + name, lastError_);
}

// Removes one top-level group whose name matches exactly. A custom set is spread over several
// groups, such as "2user_Trim" and "2user_Engine", so removing it takes a call for each.
void setini::removeGroup(const QString &name) {
    IniFile file(kFileName, IniFile::Access::Change);
    // Only a name found among the groups reaches remove(). An empty name matches none, which
    // matters because QSettings takes an empty key to mean everything in the current group.
    for (const QString &group : file.childGroups()) {
        if (group == name) {
            file.remove(group);
        }
    }
    // Without a match there is no change to save; save() then succeeds and nothing is logged.
    saveOrWarn(file, QStringLiteral("the removal of group ") + name, lastError_);
}

// Gives the names that writeChannelIni entered. Without a config group, or when the file cannot be
// read, names keeps what the caller passed in, so a caller that wants an empty list then must
// clear it first.
void setini::listChannelIni(QStringList &names) {
    IniFile file(kFileName, IniFile::Access::Read);
    readable(file, QStringLiteral("the channel files' list"), lastError_);
    if (!file.childGroups().contains(QStringLiteral("config"))) {
        return;
    }
    // Replaces the caller's list and does not append to it.
    names = file.keysOf(QStringLiteral("config"));
}
