// A real host (qvhost) for the module's tests, and the fixture that loads and
// unloads the module the way the library's start-up code does.
#pragma once

#include "HostApplication.h"
#include "HostLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qvtest {

// The host library with some host-command answers of our choosing: the real
// host never answers ".Programs" with a malformed text, the module must
// still read such an answer by its rules.
class TAnsweringLibrary : public qvhost::HostLibrary {
public:
    static QvPtr<TAnsweringLibrary> create(const qvhost::LibraryOptions& options);
    // Answers a host command (its text exactly) with (done, answer).
    void answer(const QString& command, bool done, const QString& text);
    QStringList commands() const { return m_commands; }

    int32_t QV_STDCALL HostCommand(const char16_t* Command, WideString* Answer) override;

private:
    explicit TAnsweringLibrary(const qvhost::LibraryOptions& options) : HostLibrary(options) {}
    std::map<QString, std::pair<bool, QString>> m_answers;
    QStringList m_commands;
};

// The host application and its library, wired together; the log stays in
// memory.
struct TTestHost {
    explicit TTestHost(const qvhost::HostOptions& options = {});

    QvPtr<qvhost::HostApplication> app;
    QvPtr<TAnsweringLibrary> library;

    // Log records with the given title, in order.
    QList<qvhost::LogRecord> logged(const QString& title) const;

private:
    QTemporaryDir m_config;
};

// Loads the module's units before each test and unloads them after it, as
// the library's load and unload do.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace qvtest
