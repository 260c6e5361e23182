// Parsing and dialect rewrite of the statement forms the module sends.
#include "calllayer/QvCallLayer.h"
#include "calllayer/QvDialectRewriter.h"
#include "calllayer/QvStatementParser.h"

#include "EngineTestPrinters.h"

#include <gtest/gtest.h>

using namespace qvdb;

namespace {

QString rangeText(const Batch& batch, TokenRange range)
{
    QStringList parts;
    for (qsizetype i = range.begin; i < range.end; ++i)
        parts.append(batch.tokens.at(i).text);
    return parts.join(QLatin1Char(' '));
}

// One line per statement, in a compact form the cases below spell out.
QString describe(const Batch& batch)
{
    QStringList lines;
    for (const Statement& statement : batch.statements) {
        if (const auto* call = std::get_if<CallStatement>(&statement)) {
            QStringList arguments;
            for (const CallArgument& argument : call->arguments) {
                QString text;
                switch (argument.kind) {
                case CallArgument::Kind::Parameter:
                    text = QLatin1Char(':') + argument.name;
                    break;
                case CallArgument::Kind::Variable:
                    text = argument.name;
                    break;
                case CallArgument::Kind::Literal:
                    text = argument.literal.isNull() ? QStringLiteral("NULL")
                                                     : QStringLiteral("%1<%2>").arg(argument.literal.toString(),
                                                                                     QString::fromLatin1(argument.literal.typeName()));
                    break;
                }
                arguments.append(text + (argument.output ? QStringLiteral(" out") : QString()));
            }
            lines.append(QStringLiteral("call %1(%2)").arg(call->procedure, arguments.join(QStringLiteral(", "))));
        } else if (const auto* declare = std::get_if<DeclareStatement>(&statement)) {
            for (const auto& variable : declare->variables) {
                lines.append(QStringLiteral("declare %1 %2%3")
                                 .arg(variable.name, variable.type,
                                      variable.initial.isEmpty() ? QString() : QStringLiteral(" = ") + rangeText(batch, variable.initial)));
            }
        } else if (const auto* set = std::get_if<SetStatement>(&statement)) {
            lines.append(QStringLiteral("set %1 = %2").arg(set->variable, rangeText(batch, set->expression)));
        } else if (const auto* select = std::get_if<SelectVariablesStatement>(&statement)) {
            QStringList columns;
            for (const auto& column : select->columns)
                columns.append(column.variable + QStringLiteral(" as ") + column.name);
            lines.append(QStringLiteral("select ") + columns.join(QStringLiteral(", ")));
        } else if (std::holds_alternative<RollbackIfOpenStatement>(statement)) {
            lines.append(QStringLiteral("rollback-if-open"));
        } else if (const auto* transaction = std::get_if<TransactionStatement>(&statement)) {
            lines.append(QStringLiteral("transaction %1").arg(static_cast<int>(transaction->action)));
        } else if (const auto* sql = std::get_if<SqlStatement>(&statement)) {
            lines.append(QStringLiteral("sql ") + rangeText(batch, sql->tokens));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

struct ParseCase {
    const char* text;
    const char* expected;
};

class ParseForms : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseForms, GivesTheStatements)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(describe(parseBatch(QString::fromUtf8(c.text))).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    ModuleStatements, ParseForms,
    testing::Values(
        ParseCase{"Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  ",
                  "call QVRate_NextBill_Data(:BillId out, :Bill out, :BCE01, :HostId, :@BillApplyPlace out)"},
        ParseCase{"Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, :Privilege, :PDefaultValue",
                  "call SavedOneUserParameters(:ProductID, :ProgramID, :ParamNo, :UserID, :PName, :PValue, :PDescrip, :Privilege, :PDefaultValue)"},
        ParseCase{"Declare @FAA01 int \r\nExec QVRate_FAA1_Update :XML,@FAA01 out \r\nSelect @FAA01 as FAA01 ",
                  "declare @FAA01 int\ncall QVRate_FAA1_Update(:XML, @FAA01 out)\nselect @FAA01 as FAA01"},
        ParseCase{"Declare @FAH01 int \nSET @FAH01 = 17\nExec QVFiacct_FAH1_Update :Xml , @FAH01 out \nSELECT @FAH01 FAH01 ",
                  "declare @FAH01 int\nset @FAH01 = 17\ncall QVFiacct_FAH1_Update(:Xml, @FAH01 out)\nselect @FAH01 as FAH01"},
        ParseCase{"Declare @Result int \nExec QVRate_VCI1_Check :XML , @Result out \nselect @Result Result ",
                  "declare @Result int\ncall QVRate_VCI1_Check(:XML, @Result out)\nselect @Result as Result"},
        ParseCase{"Declare @FAK01 int \r\nExec QVFiacct_FAK1_Update :XML , @FAK01 out \r\nselect @FAK01 FAK01 ",
                  "declare @FAK01 int\ncall QVFiacct_FAK1_Update(:XML, @FAK01 out)\nselect @FAK01 as FAK01"},
        // T-SQL needs no line breaks between these statements.
        ParseCase{"Declare @FAH01 int SET @FAH01 = 5 Exec QVFiacct_FAH1_Update :Xml , @FAH01 out SELECT @FAH01 FAH01",
                  "declare @FAH01 int\nset @FAH01 = 5\ncall QVFiacct_FAH1_Update(:Xml, @FAH01 out)\nselect @FAH01 as FAH01"},
        ParseCase{"QVRate_FAA1_Delete :FAA01 ", "call QVRate_FAA1_Delete(:FAA01)"},
        ParseCase{"Exec QVFiacct_FAA1_SynQua :FAA01 , :FAA17 out ", "call QVFiacct_FAA1_SynQua(:FAA01, :FAA17 out)"},
        ParseCase{"Exec QVRate_FAB1_WriteOff :FAA01 , :AAK01 , :BCE01 , :FAB08 , :FAA08 , :FAA09 ",
                  "call QVRate_FAB1_WriteOff(:FAA01, :AAK01, :BCE01, :FAB08, :FAA08, :FAA09)"},
        ParseCase{"Exec QVFiacct_Recover_Bill :FAA01 , :StartBill , :EndBill , :Remark , :Empname",
                  "call QVFiacct_Recover_Bill(:FAA01, :StartBill, :EndBill, :Remark, :Empname)"},
        ParseCase{"Exec QVFiacct_FAH1_Delete :FAH01 ", "call QVFiacct_FAH1_Delete(:FAH01)"},
        ParseCase{"Exec QVFiacct_Make_Invoice :Xml , :PrintCount", "call QVFiacct_Make_Invoice(:Xml, :PrintCount)"},
        ParseCase{"Exec QVRate_Batch_Check :XML , :Result out ", "call QVRate_Batch_Check(:XML, :Result out)"},
        ParseCase{"Exec QVFiacct_VCI1_Delete :VCI01 , :EmpId , :EmpNo , :EmpName ",
                  "call QVFiacct_VCI1_Delete(:VCI01, :EmpId, :EmpNo, :EmpName)"},
        ParseCase{"SELECT id, Code, Name, CategoryID, Description, Config, SetupPath, GroupName FROM Report_Objects where ID=12",
                  "sql SELECT id , Code , Name , CategoryID , Description , Config , SetupPath , GroupName FROM Report_Objects where ID = 12"},
        ParseCase{"select * from V_VBL_FUll a where exists (select * From V_VBL_FUll c Where c.BCE01 = a.BCE01 and (VBL17 = 0 Or VBL17 Is Null)) and 1=1",
                  "sql select * from V_VBL_FUll a where exists ( select * From V_VBL_FUll c Where c . BCE01 = a . BCE01 and ( VBL17 = 0 Or VBL17 Is Null ) ) and 1 = 1"},
        ParseCase{"Exec QVRate_Contributions_Entry :XMl, :Id out , :ACF01 ",
                  "call QVRate_Contributions_Entry(:XMl, :Id out, :ACF01)"},
        ParseCase{"Exec QVRate_VCI1_Update :XML , :VCI01 out , :ATTRS", "call QVRate_VCI1_Update(:XML, :VCI01 out, :ATTRS)"},
        // Spacing, case, comments, OUTPUT, brackets, schema, literals.
        ParseCase{"  exec\n\t[dbo].[QVRate_Batch_Check]   :XML,/* the packet */:Result   OUTPUT -- done",
                  "call QVRate_Batch_Check(:XML, :Result out)"},
        ParseCase{"EXECUTE dbo.P 'it''s :no', N'中文', -12, 3.50, NULL", "call P(it's :no<QString>, 中文<QString>, -12<qlonglong>, 3.50<QString>, NULL)"},
        ParseCase{"QVRate_Invoice_Use :BDate, :EDate", "call QVRate_Invoice_Use(:BDate, :EDate)"},
        ParseCase{"Exec P", "call P()"},
        ParseCase{"Exec P :a;Exec Q :b out", "call P(:a)\ncall Q(:b out)"},
        ParseCase{"Exec P :a,\n  :b out\nSelect @x", "call P(:a, :b out)\nselect @x as "},
        ParseCase{"SELECT getdate()", "sql SELECT getdate ( )"},
        ParseCase{"IF @@TRANCOUNT>0 ROLLBACK TRAN", "rollback-if-open"},
        ParseCase{"if @@trancount > 0 rollback transaction;", "rollback-if-open"},
        ParseCase{"select dbo.GetInHosCRMMode()", "sql select dbo . GetInHosCRMMode ( )"},
        ParseCase{"SELECT TOP 1 Max(FAD10) FAD10 FROM FAD1 WHERE FAD04 = 12",
                  "sql SELECT TOP 1 Max ( FAD10 ) FAD10 FROM FAD1 WHERE FAD04 = 12"},
        ParseCase{"select a\nfrom t\nwhere x = '-- not a comment'\n  and y = :p -- a comment :q\nunion all\nselect b from u",
                  "sql select a from t where x = -- not a comment and y = p union all select b from u"},
        ParseCase{"select 1 a\nselect 2 b", "sql select 1 a\nsql select 2 b"},
        ParseCase{"Declare @a int = 5, @b varchar(max), @c numeric(18, 6)",
                  "declare @a int = 5\ndeclare @b varchar(max)\ndeclare @c numeric(18,6)"},
        ParseCase{"SET @v = (select max(x) from t where y = @w)\nSelect @v v, @w AS [W]",
                  "set @v = ( select max ( x ) from t where y = @w )\nselect @v as v, @w as W"},
        ParseCase{"SELECT @v + 1 AS n", "sql SELECT @v + 1 AS n"},
        ParseCase{"begin tran\ncommit tran\nrollback", "transaction 0\ntransaction 1\ntransaction 2"}));

struct ErrorCase {
    const char* text;
    const char* messagePart;
};

class MalformedStatements : public testing::TestWithParam<ErrorCase> {};

TEST_P(MalformedStatements, AreErrorsNamingThePart)
{
    const ErrorCase& c = GetParam();
    try {
        parseBatch(QString::fromUtf8(c.text));
        FAIL() << "no error for: " << c.text;
    } catch (const DbError& error) {
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.messagePart)))
            << error.message().toStdString() << " (expected to contain " << c.messagePart << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedStatements,
    testing::Values(ErrorCase{"Exec QVRate_FAA1_Delete :FAA01 :FAA02", "存储过程[QVRate_FAA1_Delete]的参数之间缺少逗号"},
                    ErrorCase{"Exec QVRate_FAA1_Delete :FAA01 :FAA02", ":FAA01 :FAA02"},
                    ErrorCase{"Exec P :a,", "存储过程[P]缺少参数"},
                    ErrorCase{"Exec P :a, )", "存储过程[P]的第2个参数无法识别"},
                    ErrorCase{"Exec P 'x' out", "存储过程[P]的常量参数不能标记为输出"},
                    ErrorCase{"Exec P @a = 1", "不支持按名称传递存储过程[P]的参数"},
                    ErrorCase{"Exec", "缺少存储过程名"},
                    ErrorCase{"[]", "存储过程名不能为空"},
                    ErrorCase{"\"\" :a", "存储过程名不能为空"},
                    ErrorCase{"Exec [dbo].[] :a", "存储过程名不能为空"},
                    ErrorCase{"Exec [].P :a", "存储过程名不能为空"},
                    ErrorCase{"Declare @x", "Declare缺少变量类型"},
                    ErrorCase{"Declare @t TABLE (a int)", "Declare缺少变量类型"},
                    ErrorCase{"Declare x int", "Declare缺少变量名"},
                    ErrorCase{"SET @x 5", "SET语句缺少等号"},
                    ErrorCase{"SET @x = ", "缺少表达式"},
                    ErrorCase{"IF 1=1 SELECT 1", "只支持IF @@TRANCOUNT>0 ROLLBACK TRAN"},
                    ErrorCase{"Exec P :a\nFOO bar", "无法识别的语句: FOO"},
                    ErrorCase{"select 'unterminated", "字符串没有结束"},
                    ErrorCase{"select [unterminated", "名称没有结束"},
                    ErrorCase{"select 1 /* open /* nested */", "注释没有结束"}));

// Every cut-off text (a window may send any text) either parses or is a
// DbError; nothing else escapes and nothing reads past the tokens.
TEST(ParseBatch, EveryPrefixOfTheModuleStatementsParsesOrFailsCleanly)
{
    const QStringList texts{
        QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "),
        QStringLiteral("Declare @FAH01 int \r\nSET @FAH01 = (1 + 2)\r\nExec QVFiacct_FAH1_Update :Xml , @FAH01 out \r\nSELECT @FAH01 FAH01 "),
        QStringLiteral("IF @@TRANCOUNT>0 ROLLBACK TRAN"),
        QStringLiteral("select top (2) [a], 'it''s' from t /* c */ where x = :p -- d\nunion all select b, N'中' from u"),
        QStringLiteral("Declare @a int = 5, @b numeric(18, 6) SET @a = @a Select @a A, @b"),
    };
    const ValueResolver resolve = [](const Token&) { return QVariant(); };
    for (const QString& text : texts) {
        EXPECT_NO_THROW(parseBatch(text)) << text.toStdString();
        for (qsizetype length = 0; length < text.size(); ++length) {
            try {
                const Batch batch = parseBatch(text.left(length));
                for (const Statement& statement : batch.statements) {
                    if (const auto* sql = std::get_if<SqlStatement>(&statement))
                        rewriteSql(batch, sql->tokens, Backend::PostgreSQL, resolve);
                }
            } catch (const DbError&) {
                // A clear error is a fine answer to a cut-off text.
            }
        }
    }
}

TEST(Tokenizer, LiteralsKeepPlaceholderAndCommentTextInside)
{
    const QList<Token> tokens = tokenizeSql(QStringLiteral("select 'it''s :not_a_param -- nor a comment', :real"));
    ASSERT_EQ(tokens.size(), 4);
    EXPECT_EQ(tokens.at(1).kind, TokenKind::String);
    EXPECT_EQ(tokens.at(1).text, QStringLiteral("it's :not_a_param -- nor a comment"));
    EXPECT_EQ(tokens.at(3).kind, TokenKind::Parameter);
    EXPECT_EQ(tokens.at(3).text, QStringLiteral("real"));
}

TEST(ParameterNames, InOrderOfFirstAppearance)
{
    EXPECT_EQ(CallLayer::parameterNames(QStringLiteral(
                  "Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  ")),
              (QStringList{QStringLiteral("BillId"), QStringLiteral("Bill"), QStringLiteral("BCE01"),
                           QStringLiteral("HostId"), QStringLiteral("@BillApplyPlace")}));
    EXPECT_EQ(CallLayer::parameterNames(QStringLiteral("select :A, ':B', :a, x::int /* :C */ -- :D\n, :E")),
              (QStringList{QStringLiteral("A"), QStringLiteral("E")}));
}

struct RewriteCase {
    const char* text;
    const char* sqlite;
    const char* postgres;
};

class DialectRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(DialectRewrite, WritesTheBackendsSql)
{
    const RewriteCase& c = GetParam();
    const Batch batch = parseBatch(QString::fromUtf8(c.text));
    ASSERT_EQ(batch.statements.size(), 1);
    const TokenRange range = std::get<SqlStatement>(batch.statements.first()).tokens;
    const ValueResolver resolve = [](const Token& token) { return QVariant(token.text); };
    EXPECT_EQ(rewriteSql(batch, range, Backend::SQLite, resolve).sql.toStdString(), std::string(c.sqlite));
    EXPECT_EQ(rewriteSql(batch, range, Backend::PostgreSQL, resolve).sql.toStdString(), std::string(c.postgres));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialectRewrite,
    testing::Values(
        RewriteCase{"SELECT getdate()", "SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')", "SELECT LOCALTIMESTAMP(3)"},
        RewriteCase{"SELECT TOP 1 Max(FAD10) FAD10 FROM FAD1 WHERE FAD04 = 12",
                    "SELECT Max(FAD10) FAD10 FROM FAD1 WHERE FAD04 = 12 LIMIT 1",
                    "SELECT Max(FAD10) FAD10 FROM FAD1 WHERE FAD04 = 12 LIMIT 1"},
        RewriteCase{"select distinct top (3) a from (select top 1 b from t order by b) x where y in (1, 2)",
                    "select distinct a from (select b from t order by b LIMIT 1) x where y in (1, 2) LIMIT 3",
                    "select distinct a from (select b from t order by b LIMIT 1) x where y in (1, 2) LIMIT 3"},
        RewriteCase{"select isnull(a,0) from [FAA1] where b = 'isnull(a) getdate() TOP 1' -- isnull(",
                    "select coalesce(a,0) from \"FAA1\" where b = 'isnull(a) getdate() TOP 1'",
                    "select coalesce(a,0) from \"faa1\" where b = 'isnull(a) getdate() TOP 1'"},
        RewriteCase{"select dbo.GetCRMMode(), DBO.GetInHosCRMMode()",
                    "select dbo_GetCRMMode(), dbo_GetInHosCRMMode()",
                    "select dbo.GetCRMMode(), dbo.GetInHosCRMMode()"},
        RewriteCase{"select * from t where a = :A and b = @v and c = 'it''s :x' and d = N'中文'",
                    "select * from t where a = ? and b = ? and c = 'it''s :x' and d = '中文'",
                    "select * from t where a = $1 and b = $2 and c = 'it''s :x' and d = '中文'"},
        RewriteCase{"select a from t\n where 1=1 and FAA12 between '2026-01-01' and '2026-01-31' and BCE01=5",
                    "select a from t\nwhere 1=1 and FAA12 between '2026-01-01' and '2026-01-31' and BCE01=5",
                    "select a from t\nwhere 1=1 and FAA12 between '2026-01-01' and '2026-01-31' and BCE01=5"}));

TEST(DialectRewrite, PlaceholderValuesFollowTheirOrderIncludingALaterLimit)
{
    const Batch batch = parseBatch(QStringLiteral("select top (:n) a from t where b = :b and c = :c"));
    const TokenRange range = std::get<SqlStatement>(batch.statements.first()).tokens;
    const RewrittenSql sql = rewriteSql(batch, range, Backend::PostgreSQL,
                                        [](const Token& token) { return QVariant(token.text); });
    EXPECT_EQ(sql.sql, QStringLiteral("select a from t where b = $1 and c = $2 LIMIT $3"));
    EXPECT_EQ(sql.values, (QVariantList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("n")}));
}

TEST(DialectRewrite, RefusesWhatItCannotWrite)
{
    for (const char* text : {"select top 10 percent a from t", "select top 5 with ties a from t order by a",
                             "select @@ROWCOUNT", "select (a from t"}) {
        const Batch batch = parseBatch(QString::fromUtf8(text));
        const TokenRange range = std::get<SqlStatement>(batch.statements.first()).tokens;
        EXPECT_THROW(rewriteSql(batch, range, Backend::SQLite, [](const Token&) { return QVariant(); }), DbError) << text;
    }
}

} // namespace
