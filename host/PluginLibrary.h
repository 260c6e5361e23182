// Loads a plug-in library: CreateInstance with the host, the initialised
// check, and on unload the release of the extension, ReleaseInstance and
// the unloading of the file.  Needs no frame.
#pragma once

#include "QvComObject.h"

#include <QLibrary>
#include <QString>

namespace qvhost {

class PluginLibrary {
public:
    explicit PluginLibrary(const QString& fileName);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // False with errorString() when the file is missing or damaged (a cut-off
    // file is refused before the loader maps it), its exports are missing or
    // the plug-in's construction fails (then the plug-in's GetLastError text
    // is the error).
    bool load(IQvApplication* host);
    void unload();

    bool isLoaded() const { return m_extension.get() != nullptr; }
    IQVExtention* extension() const { return m_extension.get(); }
    // The file as the caller named it.
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_error; }
    // The plug-in's name (GetName); empty when not loaded.
    QString name() const;

    // Execute on the plug-in, answering its Result; a failure HRESULT throws
    // HostError with the plug-in's GetLastError text.
    int32_t run(int32_t command, int32_t param, QString* text);
    // As run, and Result 3 (failed) throws HostError with that text too.
    int32_t execute(int32_t command, int32_t param, QString* text);

private:
    bool fail(const QString& text);

    QString m_fileName;
    QLibrary m_library;
    QvCreateInstanceProc m_create = nullptr;
    QvReleaseInstanceProc m_release = nullptr;
    QvPtr<IQVExtention> m_extension;
    QString m_error;
};

} // namespace qvhost
