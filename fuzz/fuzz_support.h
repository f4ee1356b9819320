#pragma once

// What the harnesses share: a scratch folder of their own for the run, the
// input written to a file there (the readers open files by path), and a
// check that ends the run as a crash libFuzzer keeps.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts with the reason, so libFuzzer saves the input as a crash.
[[noreturn]] inline void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

inline void Require(bool condition, const char* what, const QString& detail = QString())
{
    if (!condition)
        Fail(what, detail);
}

// One folder for the whole run, removed when the process ends normally.
inline const QString& ScratchFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kwfast-fuzz-XXXXXX"));
    Require(dir.isValid(), "no scratch folder");
    static const QString path = QDir(dir.path()).canonicalPath();
    return path;
}

// The same path every run: writing it costs one small file.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(bytes) == bytes.size(),
            "cannot write the input file", path);
}

} // namespace fuzz
