/*
 * Keeps results as an ordered list of pairs, found by linear search, and turns them into text only
 * when asked. Writing builds the whole text anew and puts it in place with a rename, so it can be
 * repeated after any change.
 */
#include "probe_results.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace probe {

// Escaping the backslash too keeps the text reversible: a real new line becomes \n, while a
// backslash followed by n becomes \\n.
std::string escapeValue(const std::string &value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void Results::set(const std::string &key, const std::string &value) {
    for (auto &entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.emplace_back(key, value);
}

void Results::set(const std::string &key, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    set(key, std::string(text));
}

// The pointer holds only until a new key is added, which may move the entries.
const std::string *Results::find(const std::string &key) const {
    for (const auto &entry : entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

std::string Results::text() const {
    std::string out;
    for (const auto &entry : entries) {
        out += entry.first + '=' + escapeValue(entry.second) + '\n';
    }
    return out;
}

bool Results::writeTo(const std::string &path, std::string *error) const {
    // Same directory as the target, because rename cannot cross file systems; the pid keeps
    // processes apart.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    auto fail = [&](const std::string &what) {
        if (error) {
            *error = what + ": " + std::strerror(errno);
        }
        // Comes after strerror, since unlink may change errno.
        unlink(temporary.c_str());
        return false;
    };
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail("cannot create " + temporary);
    }
    const std::string content = text();
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO is reported. The value is saved because
            // close may overwrite it.
            const int writeError = n < 0 ? errno : EIO;
            close(fd);
            errno = writeError;
            return fail("cannot write " + temporary);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some write errors surface only at close, so the old file is kept until this succeeds.
    if (close(fd) != 0) {
        return fail("cannot write " + temporary);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("cannot replace " + path);
    }
    return true;
}

}  // namespace probe
