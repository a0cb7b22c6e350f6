// The probe's results: "key=value" lines in the order the keys were first
// set. Values are one line: a backslash, a new line and a carriage return are
// written as \\, \n and \r.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace probe {

class Results {
public:
    // A key set again keeps its place and takes the new value.
    void set(const std::string &key, const std::string &value);
    void set(const std::string &key, double value, int decimals);
    const std::string *find(const std::string &key) const;
    std::string text() const;

    // Replaces the file as a whole (a temporary beside it, then a rename), so
    // a reader never sees half of it. False with the reason in *error.
    bool writeTo(const std::string &path, std::string *error) const;

private:
    std::vector<std::pair<std::string, std::string>> entries;
};

std::string escapeValue(const std::string &value);

}  // namespace probe
