// Arbitrary bytes as the settings file, read the way the settings read it when it changes, and
// changed the way a setting is saved over what was read.
#include "Zelvane/Services/SettingsText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    // The keys the seeds give values of every stored form.
    const QStringList keys{"flag", "number", "text", "list", "date"};
    zelvane::SettingsText::read(text, keys);
    zelvane::SettingsText::read(zelvane::SettingsText::withValue(text, "number", 7.0), keys);
    return 0;
}
