// TCoreDM (global CoreDM): the module's data module.  It owns the main and
// the read-side database connection and three work queries, hands out
// queries, runs SQL texts and numbered scripts into memory tables, reads the
// server time, the next bill number and user parameters, suspends and
// restores dataset events, and keeps the shared editor look and image lists.
#pragma once

#include "data/uMemTable.h"
#include "data/uQvQuery.h"

#include "frame/uCaseCore.h"
#include "frame/uQvFormat.h"
#include "frame/uQvRes.h"
#include "data/uQvEditLook.h"

#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// Called with the table after its fields came from the query and before it
// opens: the caller adds fields of its own there.
using TBeforeFillEvent = std::function<void(TMemTable& Table)>;

// A table and the statement whose rows fill it.
struct TTableRead {
    TMemTable& Table;
    QString SQLText;
};

// The four handlers a suspended dataset goes without.
struct TDBSaveEvent {
    TMemTable* DataSet = nullptr;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent BeforePost;
};

// Bits of RestoreEvents' Fire: which handlers run once afterwards.
enum TFireEvent : int {
    feAfterScroll = 1,
    feBeforeScroll = 2,
    feAfterPost = 4,
    feBeforePost = 8,
    feAfterDelete = 16,
    feBeforeDelete = 32,
};

// The date and number formats the editors use, and whether they follow the
// module's own format settings.
struct TQvEditFormats {
    bool AssignedCurrencyFormat = false;
    bool AssignedRegExprDateEditMask = false;
    bool AssignedRegExprDateTimeEditMask = false;
    bool AssignedStandardDateEditMask = false;
    bool AssignedStandardDateTimeEditMask = false;
    bool AssignedStartOfWeek = false;
    QString CurrencyFormat;
    QString DateEditFormat;
    QString DateEditMask;
    QString MaskedDateEditFormat;
    QString MaskedDateTimeEditFormat;
    QString RegExprDateEditMask;
    QString RegExprDateTimeEditMask;
    QString StandardDateEditMask;
    QString StandardDateTimeEditMask;
    bool UseOwnFormatSettings = false;

    // Takes the module's date and time formats.
    void FollowOwnFormats(const TQvFormatSettings& Settings);
};

class TCoreDM : public TCoreDMLink {
public:
    // The standard icons of the windows' image lists, in their fixed order.
    static const QList<int>& StandardIcons();

    TCoreDM();
    ~TCoreDM() override;
    TCoreDM(const TCoreDM&) = delete;
    TCoreDM& operator=(const TCoreDM&) = delete;

    TQvConnection* Connection() { return &m_connection; }
    // The read-side connection: the host's secondary one, or the main one.
    TQvConnection* ReadConnection() { return m_readConnection ? m_readConnection.get() : &m_connection; }
    bool OwnsConnection(const TQvConnection* Connection) const
    {
        return Connection && (Connection == &m_connection || Connection == m_readConnection.get());
    }
    TQvQuery& queDataSet1() { return m_queDataSet1; }
    TQvQuery& queDataSet2() { return m_queDataSet2; }
    TQvQuery& queCommand() { return m_queCommand; }
    TImageList& ImgList_16() { return m_imgList16; }
    TImageList& ImgList_24() { return m_imgList24; }
    const TQvEditStyles& EditStyles() const { return m_editStyles; }
    const TQvEditFormats& EditFormats() const { return m_editFormats; }

    // A query on the main connection with its command timeout; the caller
    // owns it.
    std::unique_ptr<TQvQuery> NewQuery(bool ParamCheck) const;

    void OpenSQL(TMemTable& Table, const QString& SQLText, bool KeepReadOnly, bool Rebuild, bool Direct,
                 const TBeforeFillEvent& BeforeFill = nullptr);
    // Fills each table anew with its statement's rows (as OpenSQL with
    // Rebuild does), all read at once: the lists show the database at one
    // moment, and on PostgreSQL the statements travel in one round trip.
    // Nothing is filled when a statement fails.
    void OpenSQLTogether(const std::vector<TTableRead>& Reads);
    void OpenScript(TMemTable& Table, int ScriptNo, bool KeepReadOnly, bool Rebuild, bool Direct,
                    const TBeforeFillEvent& BeforeFill = nullptr);
    void OpenScriptFmt(TMemTable& Table, const TVarRecs& Args, int ScriptNo, bool KeepReadOnly, bool Rebuild,
                       bool Direct, const TBeforeFillEvent& BeforeFill = nullptr);
    QString GetScript(int ScriptNo) const;
    // Runs SQLText on Query, or on a query of its own when Query is null.
    void ExecSQL(TQvQuery* Query, const QString& SQLText, bool IsExec);

    QDateTime GetServerTime();
    QString GetNextBillNo(int BillId);
    void OpenUserParameters(TMemTable& Table, int ProductID, int ProgramID, int Kind);
    void SaveUserParameter(int ProductID, int ProgramID, int ParamNo, const QString& Name, const QString& Value,
                           const QString& Descrip, int UserID, int Privilege, const QString& DefaultValue);

    void SuspendEvents(TMemTable& DataSet);
    // Puts the handlers back and fires those Fire names; the number of
    // handlers fired.  A dataset never suspended is left alone.
    int RestoreEvents(TMemTable& DataSet, int Fire);
    void CancelTransaction();

    // The listener hears of every later change; null detaches it.
    void SetAppearanceListener(TQvAppearanceListener* Listener) { m_appearance = Listener; }

    void LoadImages(TImageList& ImageList) const;
    // The editors' fonts: the host's with UseFont, else SystemFont.
    void ApplyFonts(bool UseFont, const QString& FontName, const QFont& SystemFont, int Style, int Size);
    // Re-applies the host appearance (look-and-feel kind and colour scheme),
    // then the editors' button style: 0 flat, 1 Office 2003, 2 default,
    // 3 ultra flat; other codes leave the button style.
    void ApplyButtonStyle(int Code) override;
    void DumpEnvironment();

    // TCoreDMLink
    void ShareHostConnection(IQVDbConnection* Connection) override;
    void SetConnection(const QString& ConnectionString, int CommandTimeout) override;
    void ApplyEditFont(const TQvFontInfo& Font) override;
    void ReopenConnection() override;
    void DetachConnection() override;
    void LogEnvironment() override { DumpEnvironment(); }

private:
    // Fills Table with the rows a statement gave (none: a statement without rows).
    static void Fill(TMemTable& Table, std::unique_ptr<TQvRowReader> Rows, bool KeepReadOnly, bool Rebuild,
                     const TBeforeFillEvent& BeforeFill);
    void WillExecute(const QString& CommandText);
    void ExecuteComplete(TQvConnection& Connection, const TQvExecuteError* Error);
    void AttachReadConnection();
    void SetWorkQueryTimeouts();
    QString EnvironmentDump(const QString& Title) const;

    TQvConnection m_connection;
    std::unique_ptr<TQvConnection> m_readConnection;
    TQvQuery m_queDataSet1;
    TQvQuery m_queDataSet2;
    TQvQuery m_queCommand;
    TImageList m_imgList16{16, 16};
    TImageList m_imgList24{24, 24};
    TQvEditStyles m_editStyles;
    TQvEditFormats m_editFormats;
    QList<TDBSaveEvent*> m_savedEvents;
    TQvAppearanceListener* m_appearance = nullptr;
};

extern TCoreDM* CoreDM;

// Lifecycle procedure: stage 0 creates CoreDM (and fills its image lists),
// stage 1 frees it.
void CoreDMLifecycle(uint8_t Stage);
