// A configuration profile file of any contents, read as the profile load
// reads it; a file that reads as good writes back to text that reads the
// same bytes again.
#include "fuzz_support.h"
#include "profile_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const ProfileCsv::Result result = ProfileCsv::fromText(text);
    FUZZ_CHECK(result.indexes.size() == result.lineCount);
    if (result.good) {
        FUZZ_CHECK(result.lineCount == ProfileCsv::kBytes);
        const ProfileCsv::Result again = ProfileCsv::fromText(ProfileCsv::toText(result.bytes));
        FUZZ_CHECK(again.good && again.bytes == result.bytes);
    }
    return 0;
}
