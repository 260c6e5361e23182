// A loaded module attached to a real in-process host, and the helpers the
// window tests share.
#pragma once

#include "ModalAnswerer.h"
#include "ModuleTestHost.h"

#include "frame/uIApplication.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace qvtest {

class UiTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        Connect(host);
    }
    void TearDown() override
    {
        QvApplication->Detach();
        // Windows closed during the test go now, while the module is loaded.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModuleTest::TearDown();
    }
    static void Connect(TTestHost& testHost)
    {
        QvApplication->SetHost(testHost.app.get());
        QvApplication->Attach();
    }
    // Deletes what was closed with "free on close".
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Makes a shown window the active one at once (no waiting for the platform).
    static void Activate(QWidget* window)
    {
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    }
    // Keeps a picture of a window in the build folder.
    static QString SavePicture(QWidget* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QV_UI_OUTPUT_DIR));
        const QString path = QDir(QStringLiteral(QV_UI_OUTPUT_DIR)).filePath(name + QStringLiteral(".png"));
        window->grab().save(path);
        return path;
    }

    TTestHost host;
};

} // namespace qvtest
