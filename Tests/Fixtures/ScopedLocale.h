// Makes a locale the application's default for the length of one test, as if the user had
// chosen it, and puts the earlier default back afterwards.
#pragma once

#include <QLocale>

namespace zelvane::fixtures {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(saved_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale saved_;
};

} // namespace zelvane::fixtures
