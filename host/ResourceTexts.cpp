/*
 * Serves texts of the host library by resource name. The one known name yields a fixed table of
 * dialog and editor captions, built once and joined into a single text.
 */
#include "ResourceTexts.h"

#include <QStringList>

namespace qvhost {

namespace {

QString dialogLocalisation()
{
    // Static, so the list is built on the first call and reused after that. Each entry is an
    // English caption, "=", and its replacement. An & marks the accelerator letter on both sides,
    // as in "&Yes" against "(&Y)".
    static const QStringList lines = {
        QStringLiteral("OK=确定"),
        QStringLiteral("Cancel=取消"),
        QStringLiteral("&Yes=是(&Y)"),
        QStringLiteral("&No=否(&N)"),
        QStringLiteral("&OK=确定(&O)"),
        QStringLiteral("&Cancel=取消(&C)"),
        QStringLiteral("&Abort=中止(&A)"),
        QStringLiteral("&Retry=重试(&R)"),
        QStringLiteral("&Ignore=忽略(&I)"),
        QStringLiteral("&All=全部(&A)"),
        QStringLiteral("N&o to All=全否(&O)"),
        QStringLiteral("Yes to &All=全是(&A)"),
        QStringLiteral("&Help=帮助(&H)"),
        QStringLiteral("&Close=关闭(&C)"),
        QStringLiteral("Close=关闭"),
        QStringLiteral("Apply=应用"),
        QStringLiteral("Save=保存"),
        QStringLiteral("Reset=重置"),
        QStringLiteral("Open=打开"),
        QStringLiteral("Delete=删除"),
        QStringLiteral("Insert=插入"),
        QStringLiteral("Edit=编辑"),
        QStringLiteral("Post=提交"),
        QStringLiteral("Refresh=刷新"),
        QStringLiteral("First=第一条"),
        QStringLiteral("Prior=上一条"),
        QStringLiteral("Next=下一条"),
        QStringLiteral("Last=最后一条"),
        QStringLiteral("Warning=警告"),
        QStringLiteral("Error=错误"),
        QStringLiteral("Information=信息"),
        QStringLiteral("Confirm=确认"),
        QStringLiteral("Today=今天"),
        QStringLiteral("Clear=清除"),
        QStringLiteral("Now=现在"),
        QStringLiteral("Find=查找"),
        QStringLiteral("Filter=过滤"),
        QStringLiteral("Customize=自定义"),
        QStringLiteral("Sort Ascending=升序排列"),
        QStringLiteral("Sort Descending=降序排列"),
        QStringLiteral("Clear Sorting=清除排序"),
        QStringLiteral("Group By This Field=按此列分组"),
        QStringLiteral("Group By Box=分组框"),
        QStringLiteral("Remove This Column=移除此列"),
        QStringLiteral("Field Chooser=列选择"),
        QStringLiteral("Best Fit=最佳宽度"),
        QStringLiteral("(All)=(全部)"),
        QStringLiteral("(Custom...)=(自定义...)"),
        QStringLiteral("(Blanks)=(空白)"),
        QStringLiteral("(NonBlanks)=(非空白)"),
        QStringLiteral("Drag a column header here to group by that column=拖动列标题到此处按该列分组"),
        QStringLiteral("<No data to display>=<没有数据>"),
        QStringLiteral("Invalid input value=输入的值无效"),
        QStringLiteral("Copy=复制"),
        QStringLiteral("Cut=剪切"),
        QStringLiteral("Paste=粘贴"),
        QStringLiteral("Select All=全选"),
        QStringLiteral("Undo=撤销"),
    };
    // Lines are joined with carriage return and line feed, with no separator after the last line.
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QString resourceText(const QString& name)
{
    // The name is compared without letter case, so "devres4.3" gives the same table. Any other
    // name, the empty one included, gives empty text.
    if (name.compare(QStringLiteral("DEVRES4.3"), Qt::CaseInsensitive) == 0)
        return dialogLocalisation();
    return QString();
}

} // namespace qvhost
