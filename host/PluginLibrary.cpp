#include "PluginLibrary.h"

#include "SharedObjectCheck.h"
#include "QvCurrency.h"

#include <QFileInfo>
#include <QMetaType>

namespace qvhost {

// The library is loaded from the path as given (made absolute), so the
// loader tries no variants of the name and every message names the file
// the user gave.
PluginLibrary::PluginLibrary(const QString& fileName)
    : m_fileName(fileName), m_library(QFileInfo(fileName).absoluteFilePath())
{
}

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::fail(const QString& text)
{
    m_error = text;
    unload();
    return false;
}

bool PluginLibrary::load(IQvApplication* host)
{
    // Qt's type registry keeps, for each type name, the description of it
    // from the library that put the type into a QVariant first, and never
    // lets go of it.  Were that a plug-in, unloading it would leave the
    // registry pointing into unmapped memory; so the value type host and
    // plug-ins share is registered here first.
    qRegisterMetaType<Currency>();
    unload();
    m_error.clear();
    if (!QFileInfo(m_fileName).isFile())
        return fail(QStringLiteral("无法加载模块[%1]: 文件不存在").arg(m_fileName));
    if (const QString problem = sharedObjectProblem(m_fileName); !problem.isEmpty())
        return fail(QStringLiteral("无法加载模块[%1]: %2").arg(m_fileName, problem));
    if (!m_library.load())
        return fail(QStringLiteral("无法加载模块[%1]: %2").arg(m_fileName, m_library.errorString()));
    m_create = reinterpret_cast<QvCreateInstanceProc>(m_library.resolve("CreateInstance"));
    m_release = reinterpret_cast<QvReleaseInstanceProc>(m_library.resolve("ReleaseInstance"));
    if (!m_create || !m_release)
        return fail(QStringLiteral("模块[%1]没有导出 CreateInstance 和 ReleaseInstance").arg(m_fileName));

    IQVExtention* created = nullptr;
    try {
        m_create(&created, host);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("模块[%1]的 CreateInstance 抛出异常: %2")
                        .arg(m_fileName, QString::fromUtf8(e.what())));
    } catch (...) {
        return fail(QStringLiteral("模块[%1]的 CreateInstance 抛出异常").arg(m_fileName));
    }
    m_extension = QvPtr<IQVExtention>::adopt(created);
    if (!m_extension)
        return fail(QStringLiteral("模块[%1]没有返回插件接口").arg(m_fileName));

    WordBool initialized = QvFalse;
    if (QvFailed(m_extension->GetInitialized(&initialized)) || !initialized) {
        QvWide error;
        m_extension->GetLastError(error.out());
        QString text = error.toQString();
        if (text.isEmpty())
            text = QStringLiteral("模块[%1]初始化失败").arg(m_fileName);
        return fail(text);
    }
    return true;
}

void PluginLibrary::unload()
{
    m_extension.reset();
    if (m_release)
        m_release();
    m_create = nullptr;
    m_release = nullptr;
    if (m_library.isLoaded())
        m_library.unload();
}

QString PluginLibrary::name() const
{
    if (!m_extension)
        return QString();
    QvWide name;
    check(m_extension->GetName(name.out()), m_extension.get());
    return name.toQString();
}

int32_t PluginLibrary::run(int32_t command, int32_t param, QString* text)
{
    if (!m_extension)
        throw HostError(QStringLiteral("模块没有加载"));
    QvWide wide(text ? *text : QString());
    int32_t result = 2;
    check(m_extension->Execute(command, param, wide.inout(), &result), m_extension.get());
    if (text)
        *text = wide.toQString();
    return result;
}

int32_t PluginLibrary::execute(int32_t command, int32_t param, QString* text)
{
    const int32_t result = run(command, param, text);
    if (result == 3) {
        QvWide error;
        m_extension->GetLastError(error.out());
        throw HostError(error.toQString());
    }
    return result;
}

} // namespace qvhost
