/*
 * Maps field codes to the captions the search dialog heads its columns with. It uses one table
 * built on first use and shared by every lookup. fieldCaption upper-cases the code first, so a
 * lower-case code finds the same entry. It returns an empty string for an unknown code, and the
 * dialog's captionOf then shows the code itself.
 */
#include "FieldDictionary.h"

#include <QHash>

namespace qvhost {

namespace {
// The fields of the search scripts: employees and departments, stock-in
// records, units, payment kinds and patients.
const QHash<QString, QString>& dictionary()
{
    // The static local is built once on the first call, and C++ guarantees that initialisation
    // happens only once even across threads. Every key is upper case to match the upper-casing in
    // fieldCaption. Suffixed codes are separate keys, and nothing strips a suffix to fall back to
    // the base code.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("BCE01"), QStringLiteral("职员ID")},     {QStringLiteral("BCE02"), QStringLiteral("工号")},
        {QStringLiteral("BCE03"), QStringLiteral("姓名")},       {QStringLiteral("BCK01"), QStringLiteral("科室ID")},
        {QStringLiteral("BCK02"), QStringLiteral("科室编码")},   {QStringLiteral("BCK03"), QStringLiteral("科室")},
        {QStringLiteral("ABW01"), QStringLiteral("性别编码")},   {QStringLiteral("ABW02"), QStringLiteral("性别")},
        {QStringLiteral("AAK01"), QStringLiteral("票据种类ID")}, {QStringLiteral("FAH01"), QStringLiteral("入库ID")},
        {QStringLiteral("FAH02"), QStringLiteral("入库单号")},   {QStringLiteral("FAH06"), QStringLiteral("入库批次")},
        {QStringLiteral("FAH07"), QStringLiteral("前缀")},       {QStringLiteral("FAH08"), QStringLiteral("开始号码")},
        {QStringLiteral("FAH09"), QStringLiteral("终止号码")},   {QStringLiteral("FAH10"), QStringLiteral("开始值")},
        {QStringLiteral("FAH11"), QStringLiteral("终止值")},     {QStringLiteral("FAH12"), QStringLiteral("入库数量")},
        {QStringLiteral("FAH14"), QStringLiteral("库存数量")},   {QStringLiteral("FAH15"), QStringLiteral("入库时间")},
        {QStringLiteral("FAH21"), QStringLiteral("备注")},       {QStringLiteral("FAH22"), QStringLiteral("号码长度")},
        {QStringLiteral("BCE01A"), QStringLiteral("入库人ID")},  {QStringLiteral("BCE03A"), QStringLiteral("入库人")},
        {QStringLiteral("BCE01B"), QStringLiteral("审核人ID")},  {QStringLiteral("BCE03B"), QStringLiteral("审核人")},
        {QStringLiteral("BAQ01"), QStringLiteral("单位ID")},     {QStringLiteral("BAQ02"), QStringLiteral("单位编码")},
        {QStringLiteral("BAQ03"), QStringLiteral("单位名称")},   {QStringLiteral("AAO01"), QStringLiteral("支付类别")},
        {QStringLiteral("BBP01"), QStringLiteral("支付方式ID")}, {QStringLiteral("BBP02"), QStringLiteral("支付方式")},
        {QStringLiteral("VAA01"), QStringLiteral("病人ID")},     {QStringLiteral("VAA03"), QStringLiteral("病人编号")},
        {QStringLiteral("VAA05"), QStringLiteral("病人姓名")},   {QStringLiteral("VAA10"), QStringLiteral("年龄")},
    };
    return captions;
}
} // namespace

QString fieldCaption(const QString& field)
{
    // QHash::value returns an empty QString for a missing key. So fieldCaption("xyz") is empty,
    // and the dialog heads that column "xyz".
    return dictionary().value(field.toUpper());
}

} // namespace qvhost
