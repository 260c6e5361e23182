// Interfaces and records of the binary contract between the host "Quorvia",
// its library and its plug-ins.  Slot numbers count QueryInterface as 0.
// Every method whose slot has no meaning yet keeps its place as Reserved<N>
// and answers E_NOTIMPL.  See abi/README.md for ownership and error rules.
#pragma once

#include "QvTypes.h"

// ---------------------------------------------------------------------------
// Interface identifiers.
constexpr GUID IID_IUnknown = QvGuid("{00000000-0000-0000-C000-000000000046}");
// Each identifier is what QueryInterface on either side of the boundary compares against. An
// already-built host or plug-in keeps the values it was compiled with, so editing one makes its
// requests come back without an interface instead of failing at build time.
constexpr GUID IID_IQVInterface = QvGuid("{50A2A15F-9AB2-4DCC-BD6E-2D9C1FF5CD1A}");
// Asked for on a plug-in, on the host library and on the host's named services. All three expose
// the slot layout of IQVExtention, so one caller path reaches each of them through slots 6 to 9.
constexpr GUID IID_IQVExtention = QvGuid("{B9C815F5-CED8-4530-94DD-5DC48B5384FA}");
// Identifies the host's own object, the one a plug-in receives as the Host argument of
// QvCreateInstanceProc.
constexpr GUID IID_IQvApplication = QvGuid("{D22F1CD6-D74E-4E16-BE8E-F952FA13A856}");
// The library identifiers come as a pair because IQVLibrary3 only appends slots 79 to 81. A host
// that answers IID_IQVLibrary2 but not IID_IQVLibrary3 gives no GetSecondaryConnection to call.
constexpr GUID IID_IQVLibrary2 = QvGuid("{16A9CB12-DACE-48FC-A7F9-CD091F68D24A}");
constexpr GUID IID_IQVLibrary3 = QvGuid("{05908F70-BED6-4586-BF72-CE88EC0605C9}");
// The privilege, grid, card-reader, search-window and payment services carry identifiers of their
// own, besides the text names their interface comments give.
constexpr GUID IID_IQVPrivileges = QvGuid("{2CDE972C-AFC0-4B54-83B0-C92FBD2BAA3E}");
constexpr GUID IID_IQVGridConfig = QvGuid("{1A5F66F0-45F5-4AE3-8273-BC65CFEB4E9E}");
constexpr GUID IID_IQVIDCard = QvGuid("{6DAEB644-C53C-47BF-943F-A76B59749633}");
constexpr GUID IID_IQVDataPicker = QvGuid("{5CA7547A-F538-4AF4-9D29-8291DA4905CD}");
constexpr GUID IID_IQVPOSClient = QvGuid("{77746132-489F-462F-A743-4CC8DFB67F1B}");
// IQVPrint2 has an identifier separate from IQVPrint. A caller can therefore ask whether slot 21,
// GetPageCount, exists before calling it. An object that is only IQVPrint has no slot 21 in its
// table.
constexpr GUID IID_IQVPrint = QvGuid("{8E516F06-7594-4967-8ED8-C2975725E80E}");
constexpr GUID IID_IQVPrint2 = QvGuid("{B4517C83-C7D7-44D8-A579-A12870C47BD9}");
// Identifiers chosen by this contract for interfaces that had none given.
constexpr GUID IID_IQVInvoice = QvGuid("{6F1D2B3A-0C4E-4B8A-9E51-7A2C3D4E5F60}");
// Like IID_IQVInvoice above, these values exist only within this contract. A peer built with any
// other value for the same interface would not find it.
constexpr GUID IID_IQVParams = QvGuid("{3B8E1C72-5D0A-4F6B-8C19-2E7F4A9B6D01}");
constexpr GUID IID_IQVPickResult = QvGuid("{9A4C2E1F-7B3D-4C8E-A6F0-1D2E3F4A5B6C}");
constexpr GUID IID_IQVLookupTable = QvGuid("{C1E2D3F4-A5B6-4C7D-8E9F-0A1B2C3D4E5F}");
constexpr GUID IID_IQVLookupField = QvGuid("{D2F3E4A5-B6C7-4D8E-9FA0-1B2C3D4E5F60}");
constexpr GUID IID_TQVXMLDocument = QvGuid("{E3A4F5B6-C7D8-4E9F-A0B1-2C3D4E5F6A71}");
constexpr GUID IID_TQVXMLNode = QvGuid("{F4B5A6C7-D8E9-4FA0-B1C2-3D4E5F6A7B82}");
// Same value as the well-known identifier of the system's IStream. A system stream object
// therefore answers a request for IQVStream and can be handed to IQVPrint::AddRecordset as it is.
constexpr GUID IID_IQVStream = QvGuid("{0000000C-0000-0000-C000-000000000046}");
constexpr GUID IID_IQVDbConnection = QvGuid("{A7C8B9D0-E1F2-4A3B-8C4D-5E6F7A8B9C0D}");

// ---------------------------------------------------------------------------
// Records exchanged with the host: packed, little-endian, fields in order.
// Handles and WideStrings are 8 bytes on 64-bit.
#pragma pack(push, 1)

struct IQvUserInfo {
    // With pack(1) nothing is padded. UserId sits at offset 0, Reserved4 at 4 and LoginTime at 6,
    // which is unaligned. Without the pack, padding could be inserted before LoginTime and shift
    // every later field away from where the host reads it.
    int32_t UserId;
    // Reserved fields in these records only hold their bytes, so that the fields after them stay
    // at the offsets the host uses.
    int16_t Reserved4;
    TDateTime LoginTime;
    WideString UserCode;
    WideString UserName;
    WideString Reserved22;
};
// The total follows from 4 + 2 + 8 + 3 × 8 = 38. It holds only with 8-byte strings and an 8-byte
// LoginTime, so a change in any member's size stops the build here instead of misreading host
// data.
static_assert(sizeof(IQvUserInfo) == 38, "IQvUserInfo layout");

// Five 8-byte members make 5 × 8 = 40 bytes. IQvApplication::GetSystemInfo fills a record that the
// caller supplies.
struct IQvSystemInfo {
    WideString Title;       // system title (message-box captions)
    QvHandle AppHandle;     // application window handle
    QvHandle AppIcon;       // application icon handle
    QvHandle MainWindow;    // host main window
    QvHandle ClientWindow;  // parent for embedded document windows
};
static_assert(sizeof(IQvSystemInfo) == 40, "IQvSystemInfo layout");

// Fields of mixed widths sit back to back: WindowBorder at 8, ImeName at 14, WindowMode at 38 and
// ColorScheme at 48, with Reserved50 ending at 66. Inserting or widening any field moves
// everything after it.
struct IQvConfigInfo {
    int32_t Reserved0;
    int32_t Reserved4;
    int16_t WindowBorder;     // non-zero: document windows keep a sizeable border
    int32_t Reserved10;
    WideString ImeName;       // input-method name for editors
    WideString Reserved18;
    WideString Reserved22;
    int32_t WindowMode;       // 1 embedded without border, 2 separate top-level windows
    int32_t ButtonStyle;      // editor button style / look-and-feel index (0..3)
    int16_t ColorSchemeOn;    // Office-2003 colour-scheme switch
    int32_t ColorScheme;      // Office-2003 colour-scheme number (0..4)
    int16_t Reserved40;
    int32_t Reserved42;
    int32_t Reserved46;
    int32_t Reserved50;
};
// 4 + 4 + 2 + 4 + 3 × 8 gives 38, and the nine fields after the strings add 28 more, for 66.
static_assert(sizeof(IQvConfigInfo) == 66, "IQvConfigInfo layout");

// Four 8-byte strings make 32 bytes; GetPathInfo fills it.
struct IQvPathInfo {
    WideString StartFolder;     // start folder of file dialogs
    WideString AppFolder;       // folder of the host executable
    WideString WorkFolder;      // packet copies and temporary files
    WideString LogFolder;       // where the host writes its log
};
static_assert(sizeof(IQvPathInfo) == 32, "IQvPathInfo layout");

// FontName 8 + UseFont 2 + Size 4 + Style 4 makes 18, so Size sits at the unaligned offset 10.
struct IQVFontInfo {
    WideString FontName;
    int16_t UseFont;   // non-zero: windows take this font
    int32_t Size;      // points
    int32_t Style;     // 1 italic, 2 bold, 3 bold italic, other regular
};
static_assert(sizeof(IQVFontInfo) == 18, "IQVFontInfo layout");

// Owner takes 8 bytes and the three int32 fields take 12, which puts Caption at 20. The five
// strings then end at 20 + 5 × 8 = 60. MessageBox takes this record as const and writes its answer
// only to a separate Result.
struct IQVMsgInfo {
    QvHandle Owner;
    int32_t Reserved4;
    int32_t Flags;         // Windows MB_ flag values
    int32_t Reserved12;
    WideString Caption;
    WideString Text;
    WideString Reserved24;
    WideString Reserved28;
    WideString Reserved32;
};
static_assert(sizeof(IQVMsgInfo) == 60, "IQVMsgInfo layout");

// Kind takes 4 bytes, which leaves Window at the unaligned offset 4, Icon at 12 and Caption at 20,
// for a total of 28. NotifyForm receives the record as const.
struct IQVFormInfo {
    int32_t Kind;          // 0 shown embedded, 1 activated, 2 destroyed
    QvHandle Window;
    QvHandle Icon;
    WideString Caption;
};
static_assert(sizeof(IQVFormInfo) == 28, "IQVFormInfo layout");

// Kind takes 4 bytes and the one 8-byte string follows, 12 bytes in all.
struct IQVParamInfo {
    int32_t Kind;
    WideString Value;
};
static_assert(sizeof(IQVParamInfo) == 12, "IQVParamInfo layout");

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Interfaces.  No data, no virtual destructor: lifetime is reference counted.

struct IUnknown {
    // On success Object receives the requested interface with one reference added, and the caller
    // ends that reference with Release. By the usual COM rule, an unknown iid gets an error code
    // and no interface.
    virtual HRESULT QV_STDCALL QueryInterface(const GUID& iid, void** object) = 0;  // 0
    virtual uint32_t QV_STDCALL AddRef() = 0;                                       // 1
    // Release returns the remaining count. Once the count reaches zero the object is gone, so a
    // pointer must not be used after its last Release.
    virtual uint32_t QV_STDCALL Release() = 0;                                      // 2
protected:
    // The destructor is protected, so delete on an interface pointer does not compile and lifetime
    // ends through Release. It is also non-virtual, because a virtual destructor would add entries
    // to the table and shift every slot number counted below.
    ~IUnknown() = default;
};

// Interfaces built on this base keep GetVersion, GetName and GetLastError at slots 3 to 5. The
// objects that derive straight from IUnknown, such as IQVLookupTable or IQVStream, put other
// methods in those slots.
struct IQVInterface : IUnknown {
    virtual HRESULT QV_STDCALL GetVersion(double* Version) = 0;       // 3
    virtual HRESULT QV_STDCALL GetName(WideString* Name) = 0;         // 4
    // Gives the text behind a failure; the Result value 3 of Execute and of IQVInvoice::Print
    // points here.
    virtual HRESULT QV_STDCALL GetLastError(WideString* Text) = 0;    // 5
protected:
    ~IQVInterface() = default;
};

// A plug-in, the host library and the host's named services expose it.
struct IQVExtention : IQVInterface {
    // The handle comes back as QvHandle, the 8-byte handle type the packed records also use.
    virtual HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) = 0;   // 6
    virtual HRESULT QV_STDCALL GetInitialized(WordBool* Ok) = 0;        // 7
    // Result: 1 done, 2 not handled, 3 failed (GetLastError), 0 nothing to report.
    virtual HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text,
                                       int32_t* Result) = 0;              // 8
    // Intf receives the interface named by Name (already of that type, one
    // reference added) or null; Result 1 when given, 0 otherwise.
    virtual HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name,
                                            int32_t* Result) = 0;         // 9
protected:
    ~IQVExtention() = default;
};

struct IQVLibrary2;

// The host object given to QvCreateInstanceProc. Each record getter fills a packed record that the
// caller provides, so the caller's struct must follow the layouts fixed above.
struct IQvApplication : IQVInterface {
    virtual HRESULT QV_STDCALL GetSystemInfo(IQvSystemInfo* Info) = 0;        // 6
    virtual HRESULT QV_STDCALL GetConfigInfo(IQvConfigInfo* Info) = 0;        // 7
    virtual HRESULT QV_STDCALL GetUserInfo(IQvUserInfo* Info) = 0;            // 8
    virtual HRESULT QV_STDCALL GetPathInfo(IQvPathInfo* Info) = 0;            // 9
    virtual HRESULT QV_STDCALL GetFontInfo(IQVFontInfo* Info) = 0;            // 10
    // Reserved11 and Reserved12 keep GetModule at slot 13, and they must stay declared in this
    // order.
    virtual HRESULT QV_STDCALL Reserved11() = 0;                              // 11
    virtual HRESULT QV_STDCALL Reserved12() = 0;                              // 12
    // GetModule and GetExtention both hand back only an IQVExtention. ErrorText explains why
    // nothing was returned.
    virtual HRESULT QV_STDCALL GetModule(const char16_t* ModuleName, WideString* ErrorText,
                                         IQVExtention** Module) = 0;          // 13
    virtual HRESULT QV_STDCALL GetExtention(const char16_t* Name, WideString* ErrorText,
                                            IQVExtention** Provider) = 0;     // 14
    virtual HRESULT QV_STDCALL Reserved15() = 0;                              // 15
    virtual HRESULT QV_STDCALL Reserved16() = 0;                              // 16
    // The library arrives typed as IQVExtention. Slots from 10 on need the IQVLibrary2 or
    // IQVLibrary3 view of the same object, which QueryInterface with the matching identifier
    // provides.
    virtual HRESULT QV_STDCALL GetLibrary(IQVExtention** Library, int32_t Flag,
                                          WideString* ErrorText) = 0;         // 17
    virtual HRESULT QV_STDCALL Reserved18() = 0;                              // 18
    virtual HRESULT QV_STDCALL Reserved19() = 0;                              // 19
    // The record is const: the host only reads it, and nothing comes back to the plug-in through
    // it.
    virtual HRESULT QV_STDCALL NotifyForm(const IQVFormInfo* FormInfo) = 0;   // 20
    // Kind 1 show the wait text, 2 hide it, 4 the database connection was lost.
    virtual HRESULT QV_STDCALL NotifyStatus(int32_t Reserved, const char16_t* Text,
                                            int32_t Kind) = 0;                // 21
    // Only the record is read; the host's answer comes back in Result.
    virtual HRESULT QV_STDCALL MessageBox(const IQVMsgInfo* MsgInfo, int32_t* Result) = 0;  // 22
    virtual HRESULT QV_STDCALL Reserved23() = 0;                              // 23
protected:
    ~IQvApplication() = default;
};

// Columns of a lookup-table row.
struct IQVLookupField : IUnknown {
    // Reserved5 to Reserved10 keep GetAsString and GetAsInteger at slots 11 and 12.
    virtual HRESULT QV_STDCALL GetName(WideString* Name) = 0;          // 3
    // Check IsNull before calling GetAsInteger, because an int32_t has no value set aside to mark
    // a missing one.
    virtual HRESULT QV_STDCALL GetIsNull(WordBool* IsNull) = 0;        // 4
    virtual HRESULT QV_STDCALL Reserved5() = 0;                        // 5
    virtual HRESULT QV_STDCALL Reserved6() = 0;                        // 6
    virtual HRESULT QV_STDCALL Reserved7() = 0;                        // 7
    virtual HRESULT QV_STDCALL Reserved8() = 0;                        // 8
    virtual HRESULT QV_STDCALL Reserved9() = 0;                        // 9
    virtual HRESULT QV_STDCALL Reserved10() = 0;                       // 10
    virtual HRESULT QV_STDCALL GetAsString(WideString* Value) = 0;     // 11
    virtual HRESULT QV_STDCALL GetAsInteger(int32_t* Value) = 0;       // 12
protected:
    ~IQVLookupField() = default;
};

// A read-only query object of the host library (library slot 21).
struct IQVLookupTable : IUnknown {
    virtual HRESULT QV_STDCALL GetLastError(WideString* Text) = 0;        // 3
    virtual HRESULT QV_STDCALL GetRecordCount(int32_t* Count) = 0;        // 4
    // Next only moves the cursor and reports no end. Reading therefore loops First, read, Next
    // until GetEof gives true.
    virtual HRESULT QV_STDCALL Next() = 0;                                // 5
    virtual HRESULT QV_STDCALL GetEof(WordBool* Eof) = 0;                 // 6
    virtual HRESULT QV_STDCALL First() = 0;                               // 7
    virtual HRESULT QV_STDCALL Reserved8() = 0;                           // 8
    // A binding lasts only until the next SetSQL, so SetParameter calls belong after the SetSQL
    // they serve. Setting the statement again means binding again.
    virtual HRESULT QV_STDCALL SetSQL(const char16_t* Text) = 0;          // 9
    virtual HRESULT QV_STDCALL GetSQL(WideString* Text) = 0;              // 10
    // Binds Value to the placeholder ":Name" of the statement (Name without
    // the colon); kept until the next SetSQL.  The value never becomes text
    // of the statement.
    virtual HRESULT QV_STDCALL SetParameter(const char16_t* Name, const QvVariant* Value) = 0;  // 11
    virtual HRESULT QV_STDCALL Reserved12() = 0;                          // 12
    virtual HRESULT QV_STDCALL Reserved13() = 0;                          // 13
    virtual HRESULT QV_STDCALL Reserved14() = 0;                          // 14
    virtual HRESULT QV_STDCALL Reserved15() = 0;                          // 15
    virtual HRESULT QV_STDCALL Open() = 0;                                // 16
    virtual HRESULT QV_STDCALL Reserved17() = 0;                          // 17
    virtual HRESULT QV_STDCALL Reserved18() = 0;                          // 18
    virtual HRESULT QV_STDCALL Reserved19() = 0;                          // 19
    virtual HRESULT QV_STDCALL Reserved20() = 0;                          // 20
    virtual HRESULT QV_STDCALL Close() = 0;                               // 21
    virtual HRESULT QV_STDCALL Reserved22() = 0;                          // 22
    virtual HRESULT QV_STDCALL Reserved23() = 0;                          // 23
    virtual HRESULT QV_STDCALL Reserved24() = 0;                          // 24
    virtual HRESULT QV_STDCALL Reserved25() = 0;                          // 25
    virtual HRESULT QV_STDCALL Reserved26() = 0;                          // 26
    virtual HRESULT QV_STDCALL Reserved27() = 0;                          // 27
    virtual HRESULT QV_STDCALL Reserved28() = 0;                          // 28
    virtual HRESULT QV_STDCALL Reserved29() = 0;                          // 29
    virtual HRESULT QV_STDCALL Reserved30() = 0;                          // 30
    virtual HRESULT QV_STDCALL Reserved31() = 0;                          // 31
    virtual HRESULT QV_STDCALL Reserved32() = 0;                          // 32
    virtual HRESULT QV_STDCALL Reserved33() = 0;                          // 33
    virtual HRESULT QV_STDCALL Reserved34() = 0;                          // 34
    // GetFieldCount together with GetFieldByIndex walks every column. FieldByName reaches a single
    // column by its name. Each field comes back holding a reference that the caller releases.
    virtual HRESULT QV_STDCALL GetFieldCount(int32_t* Count) = 0;         // 35
    virtual HRESULT QV_STDCALL GetFieldByIndex(int32_t Index, IQVLookupField** Field) = 0;  // 36
    virtual HRESULT QV_STDCALL GetIsEmpty(WordBool* Empty) = 0;           // 37
    virtual HRESULT QV_STDCALL FieldByName(const char16_t* Name, IQVLookupField** Field) = 0;  // 38
protected:
    ~IQVLookupTable() = default;
};

// Declared ahead of its definition because TQVXMLDocument's methods hand out TQVXMLNode pointers
// before the node type is defined below.
struct TQVXMLNode;

// XML document object of the host library (library slot 22).
struct TQVXMLDocument : IUnknown {
    virtual HRESULT QV_STDCALL GetDocumentElement(TQVXMLNode** Node) = 0;          // 3
    // LoadXML and LoadFromFile report whether parsing succeeded in Ok, apart from the HRESULT, so
    // both need checking. GetLastError (slot 12) gives the document's error text.
    virtual HRESULT QV_STDCALL LoadXML(const char16_t* Text, WordBool* Ok) = 0;     // 4
    virtual HRESULT QV_STDCALL LoadFromFile(const char16_t* FileName, WordBool* Ok) = 0;  // 5
    virtual HRESULT QV_STDCALL Reserved6() = 0;                                     // 6
    virtual HRESULT QV_STDCALL Reserved7() = 0;                                     // 7
    virtual HRESULT QV_STDCALL Reserved8() = 0;                                     // 8
    virtual HRESULT QV_STDCALL Reserved9() = 0;                                     // 9
    virtual HRESULT QV_STDCALL Reserved10() = 0;                                    // 10
    virtual HRESULT QV_STDCALL Reserved11() = 0;                                    // 11
    virtual HRESULT QV_STDCALL GetLastError(WideString* Text) = 0;                  // 12
    virtual HRESULT QV_STDCALL GetXML(WideString* Text) = 0;                        // 13
    virtual HRESULT QV_STDCALL Reserved14() = 0;                                    // 14
    virtual HRESULT QV_STDCALL Reserved15() = 0;                                    // 15
    virtual HRESULT QV_STDCALL Reserved16() = 0;                                    // 16
    virtual HRESULT QV_STDCALL Reserved17() = 0;                                    // 17
    // Unlike the loaders, SaveToFile reports only through its HRESULT.
    virtual HRESULT QV_STDCALL SaveToFile(const char16_t* FileName) = 0;            // 18
    virtual HRESULT QV_STDCALL Reserved19() = 0;                                    // 19
    // Node at Path ("/Root/FAA"), or null when there is none.
    virtual HRESULT QV_STDCALL SelectNode(const char16_t* Path, TQVXMLNode** Node) = 0;   // 20
    // Node at Path; missing elements on the way are created.
    virtual HRESULT QV_STDCALL ForceNode(const char16_t* Path, TQVXMLNode** Node) = 0;    // 21
    virtual HRESULT QV_STDCALL NewDocument(const char16_t* RootName) = 0;           // 22
    virtual HRESULT QV_STDCALL Reserved23() = 0;                                    // 23
    virtual HRESULT QV_STDCALL Reserved24() = 0;                                    // 24
    virtual HRESULT QV_STDCALL Reserved25() = 0;                                    // 25
    virtual HRESULT QV_STDCALL Reserved26() = 0;                                    // 26
    // The document's AddChild takes the parent explicitly. TQVXMLNode::AddChild (node slot 12)
    // adds under the node it is called on.
    virtual HRESULT QV_STDCALL AddChild(TQVXMLNode* Parent, const char16_t* Name,
                                        TQVXMLNode** Node) = 0;                      // 27
protected:
    ~TQVXMLDocument() = default;
};

// GetAttributeCount with GetAttributeName walks attributes by index, and GetChildCount with
// GetChild walks children the same way.
struct TQVXMLNode : IUnknown {
    virtual HRESULT QV_STDCALL GetNodeName(WideString* Name) = 0;                   // 3
    virtual HRESULT QV_STDCALL GetText(WideString* Text) = 0;                       // 4
    // An empty Value cannot tell a missing attribute from an empty one; HasAttribute can.
    virtual HRESULT QV_STDCALL GetAttribute(const char16_t* Name, WideString* Value) = 0;  // 5
    virtual HRESULT QV_STDCALL HasAttribute(const char16_t* Name, WordBool* Has) = 0;      // 6
    virtual HRESULT QV_STDCALL GetAttributeCount(int32_t* Count) = 0;              // 7
    virtual HRESULT QV_STDCALL GetAttributeName(int32_t Index, WideString* Name) = 0;      // 8
    virtual HRESULT QV_STDCALL GetChildCount(int32_t* Count) = 0;                  // 9
    virtual HRESULT QV_STDCALL GetChild(int32_t Index, TQVXMLNode** Child) = 0;    // 10
    virtual HRESULT QV_STDCALL SelectNode(const char16_t* Path, TQVXMLNode** Node) = 0;    // 11
    virtual HRESULT QV_STDCALL AddChild(const char16_t* Name, TQVXMLNode** Child) = 0;     // 12
    virtual HRESULT QV_STDCALL SetText(const char16_t* Text) = 0;                  // 13
    virtual HRESULT QV_STDCALL GetXML(WideString* Text) = 0;                       // 14
    virtual HRESULT QV_STDCALL GetLastError(WideString* Text) = 0;                 // 15
    virtual HRESULT QV_STDCALL RemoveChild(TQVXMLNode* Child) = 0;                 // 16
    virtual HRESULT QV_STDCALL GetParent(TQVXMLNode** Parent) = 0;                 // 17
    // SetAttribute stores the text as given. For numbers, dates or currency, SetTypedAttribute
    // (slot 31) writes the text form itself.
    virtual HRESULT QV_STDCALL SetAttribute(const char16_t* Name, const char16_t* Text) = 0;  // 18
    // Reserved19 to Reserved30 keep SetTypedAttribute at slot 31.
    virtual HRESULT QV_STDCALL Reserved19() = 0;                                   // 19
    virtual HRESULT QV_STDCALL Reserved20() = 0;                                   // 20
    virtual HRESULT QV_STDCALL Reserved21() = 0;                                   // 21
    virtual HRESULT QV_STDCALL Reserved22() = 0;                                   // 22
    virtual HRESULT QV_STDCALL Reserved23() = 0;                                   // 23
    virtual HRESULT QV_STDCALL Reserved24() = 0;                                   // 24
    virtual HRESULT QV_STDCALL Reserved25() = 0;                                   // 25
    virtual HRESULT QV_STDCALL Reserved26() = 0;                                   // 26
    virtual HRESULT QV_STDCALL Reserved27() = 0;                                   // 27
    virtual HRESULT QV_STDCALL Reserved28() = 0;                                   // 28
    virtual HRESULT QV_STDCALL Reserved29() = 0;                                   // 29
    virtual HRESULT QV_STDCALL Reserved30() = 0;                                   // 30
    // Typed attribute: the text form is written by the document object
    // (integers decimal, doubles and currency with '.' and no exponent,
    // Booleans "true"/"false", dates "yyyy-mm-dd hh:mm:ss:zzz").
    virtual HRESULT QV_STDCALL SetTypedAttribute(const char16_t* Name, const QvVariant* Value) = 0;  // 31
    virtual HRESULT QV_STDCALL Reserved32() = 0;                                   // 32
protected:
    ~TQVXMLNode() = default;
};

// The database connection object the host shares (library slots 12 and 81).
// It stands for the connection of the database client: a plug-in opens its
// own client connection to the same database by the URL, or, in connection
// mode 1, uses the host's connection registered in the process under the name.
struct IQVDbConnection : IUnknown {
    virtual HRESULT QV_STDCALL GetDatabaseUrl(WideString* Url) = 0;           // 3, no password in it
    virtual HRESULT QV_STDCALL GetConnectionName(WideString* Name) = 0;       // 4, Qt SQL connection name
    // Tells whether the host's connection is open at the time of the call.
    virtual HRESULT QV_STDCALL GetIsOpen(WordBool* Open) = 0;                 // 5
protected:
    ~IQVDbConnection() = default;
};

// The host library.  Slots 10..40 are those of the first library interface,
// 41..78 its second version.
struct IQVLibrary2 : IQVExtention {
    // Reserved10 and Reserved11 hold their slots so that GetConnectionObject stays at 12.
    virtual HRESULT QV_STDCALL Reserved10() = 0;                                   // 10
    virtual HRESULT QV_STDCALL Reserved11() = 0;                                   // 11
    // Gives the primary IQVDbConnection. GetSecondaryConnection (slot 81, only in IQVLibrary3)
    // gives the read-side one.
    virtual HRESULT QV_STDCALL GetConnectionObject(IQVDbConnection** Connection) = 0;  // 12
    // Read this before choosing between the URL and the shared connection name of the
    // IQVDbConnection.
    virtual HRESULT QV_STDCALL GetConnectionMode(int32_t* Mode) = 0;               // 13, 1 = share the object
    virtual HRESULT QV_STDCALL GetConnectionString(WideString* Text) = 0;          // 14
    virtual HRESULT QV_STDCALL GetDebug(WordBool* Flag) = 0;                       // 15
    virtual HRESULT QV_STDCALL Reserved16() = 0;                                   // 16
    virtual HRESULT QV_STDCALL Reserved17() = 0;                                   // 17
    virtual HRESULT QV_STDCALL Reserved18() = 0;                                   // 18
    virtual HRESULT QV_STDCALL Reserved19() = 0;                                   // 19
    virtual HRESULT QV_STDCALL GetResModule(QvHandle* Module) = 0;                 // 20
    // NewLookupTable and NewXMLDocument are the only slots shown that yield query and document
    // objects. Each object comes back with a reference the caller releases.
    virtual HRESULT QV_STDCALL NewLookupTable(IQVLookupTable** Table) = 0;         // 21
    virtual HRESULT QV_STDCALL NewXMLDocument(TQVXMLDocument** Document) = 0;      // 22
    virtual HRESULT QV_STDCALL Reserved23() = 0;                                   // 23
    virtual HRESULT QV_STDCALL Reserved24() = 0;                                   // 24
    virtual HRESULT QV_STDCALL Reserved25() = 0;                                   // 25
    // ScriptNo is also the number IQVDataPicker::Execute takes.
    virtual HRESULT QV_STDCALL GetScript(int32_t ScriptNo, WideString* Text) = 0;  // 26
    virtual HRESULT QV_STDCALL Reserved27() = 0;                                   // 27
    virtual HRESULT QV_STDCALL Reserved28() = 0;                                   // 28
    virtual HRESULT QV_STDCALL Reserved29() = 0;                                   // 29
    virtual HRESULT QV_STDCALL Reserved30() = 0;                                   // 30
    virtual HRESULT QV_STDCALL Reserved31() = 0;                                   // 31
    virtual HRESULT QV_STDCALL GetParameter(int32_t ProductID, int32_t ProgramID, int32_t ParamNo,
                                            int32_t Kind, WideString* Text) = 0;   // 32
    virtual HRESULT QV_STDCALL Reserved33() = 0;                                   // 33
    virtual HRESULT QV_STDCALL Reserved34() = 0;                                   // 34
    virtual HRESULT QV_STDCALL GetResourceText(const char16_t* Name, int32_t Flag,
                                               WideString* Text) = 0;              // 35
    virtual HRESULT QV_STDCALL GetLoginValue(const char16_t* Key, WideString* Text) = 0;  // 36
    virtual HRESULT QV_STDCALL Log(int32_t Level, const char16_t* Module, const char16_t* Source,
                                   const char16_t* Title, const char16_t* Text) = 0;      // 37
    virtual HRESULT QV_STDCALL Reserved38() = 0;                                   // 38
    virtual HRESULT QV_STDCALL Reserved39() = 0;                                   // 39
    virtual HRESULT QV_STDCALL Reserved40() = 0;                                   // 40
    virtual HRESULT QV_STDCALL Reserved41() = 0;                                   // 41
    virtual HRESULT QV_STDCALL Reserved42() = 0;                                   // 42
    virtual HRESULT QV_STDCALL Reserved43() = 0;                                   // 43
    virtual HRESULT QV_STDCALL Reserved44() = 0;                                   // 44
    virtual HRESULT QV_STDCALL Reserved45() = 0;                                   // 45
    virtual HRESULT QV_STDCALL AmountToText(int32_t Style, double Value, WideString* Text) = 0;  // 46
    virtual HRESULT QV_STDCALL Reserved47() = 0;                                   // 47
    virtual HRESULT QV_STDCALL Reserved48() = 0;                                   // 48
    virtual HRESULT QV_STDCALL Reserved49() = 0;                                   // 49
    virtual HRESULT QV_STDCALL Reserved50() = 0;                                   // 50
    virtual HRESULT QV_STDCALL Reserved51() = 0;                                   // 51
    virtual HRESULT QV_STDCALL Reserved52() = 0;                                   // 52
    virtual HRESULT QV_STDCALL Reserved53() = 0;                                   // 53
    virtual HRESULT QV_STDCALL Reserved54() = 0;                                   // 54
    virtual HRESULT QV_STDCALL Reserved55() = 0;                                   // 55
    virtual HRESULT QV_STDCALL Reserved56() = 0;                                   // 56
    virtual HRESULT QV_STDCALL Reserved57() = 0;                                   // 57
    virtual HRESULT QV_STDCALL Reserved58() = 0;                                   // 58
    virtual HRESULT QV_STDCALL Reserved59() = 0;                                   // 59
    virtual HRESULT QV_STDCALL Reserved60() = 0;                                   // 60
    virtual HRESULT QV_STDCALL Reserved61() = 0;                                   // 61
    virtual HRESULT QV_STDCALL Reserved62() = 0;                                   // 62
    // Returns 1 when the command was done, 0 when not (Answer then holds the
    // error text); never a failure HRESULT.
    virtual int32_t QV_STDCALL HostCommand(const char16_t* Command, WideString* Answer) = 0;  // 63
    // From here on the slots return HRESULT again. HostCommand above returns a plain int32_t,
    // whose 1 and 0 would both pass SUCCEEDED as S_FALSE and S_OK. Its result must therefore be
    // compared with 1 directly.
    virtual HRESULT QV_STDCALL Reserved64() = 0;                                   // 64
    virtual HRESULT QV_STDCALL Reserved65() = 0;                                   // 65
    virtual HRESULT QV_STDCALL Reserved66() = 0;                                   // 66
    virtual HRESULT QV_STDCALL Reserved67() = 0;                                   // 67
    virtual HRESULT QV_STDCALL Reserved68() = 0;                                   // 68
    virtual HRESULT QV_STDCALL Reserved69() = 0;                                   // 69
    virtual HRESULT QV_STDCALL Reserved70() = 0;                                   // 70
    virtual HRESULT QV_STDCALL Reserved71() = 0;                                   // 71
    virtual HRESULT QV_STDCALL Reserved72() = 0;                                   // 72
    virtual HRESULT QV_STDCALL Reserved73() = 0;                                   // 73
    virtual HRESULT QV_STDCALL Reserved74() = 0;                                   // 74
    // Slots 75 to 77 each return text for the host machine.
    virtual HRESULT QV_STDCALL GetHostName(WideString* Text) = 0;                  // 75
    virtual HRESULT QV_STDCALL GetHostIp(WideString* Text) = 0;                    // 76
    virtual HRESULT QV_STDCALL GetHostMac(WideString* Text) = 0;                   // 77
    virtual HRESULT QV_STDCALL Reserved78() = 0;                                   // 78
protected:
    ~IQVLibrary2() = default;
};

// IQVLibrary3 adds only slots 79 to 81 on top of IQVLibrary2. Its table therefore begins with the
// whole IQVLibrary2 table, and an IQVLibrary3 pointer also serves as an IQVLibrary2 pointer.
struct IQVLibrary3 : IQVLibrary2 {
    virtual HRESULT QV_STDCALL Reserved79() = 0;                                   // 79
    // Reserved79 and Reserved80 keep GetSecondaryConnection at slot 81. That slot can give a null
    // connection with a successful call, so both the HRESULT and the pointer need checking.
    virtual HRESULT QV_STDCALL Reserved80() = 0;                                   // 80
    // The read-side connection, or null when the host has none.
    virtual HRESULT QV_STDCALL GetSecondaryConnection(IQVDbConnection** Connection) = 0;  // 81
protected:
    ~IQVLibrary3() = default;
};

// Parameter list of the search window and its callers.
struct IQVParams : IUnknown {
    virtual HRESULT QV_STDCALL GetLastError(WideString* Text) = 0;                  // 3
    virtual HRESULT QV_STDCALL GetCount(int32_t* Count) = 0;                        // 4
    // SetCount fixes how many values the list holds; GetValue and SetValue index into it.
    virtual HRESULT QV_STDCALL SetCount(int32_t Count) = 0;                         // 5
    virtual HRESULT QV_STDCALL GetValue(int32_t Index, QvVariant* Value) = 0;       // 6, VT_BSTR
    virtual HRESULT QV_STDCALL SetValue(int32_t Index, const QvVariant* Value) = 0; // 7
    // Replaces ":1", ":2" ... in Text by the values (texts quoted for SQL).
    virtual HRESULT QV_STDCALL FormatText(WideString* Text, WordBool* Ok) = 0;     // 8
protected:
    ~IQVParams() = default;
};

// Privilege service, reached by the name "IQVPrivileges".
struct IQVPrivileges : IQVInterface {
    // Reserved6 and Reserved7 put CanRun at slot 8.
    virtual HRESULT QV_STDCALL Reserved6() = 0;                                    // 6
    virtual HRESULT QV_STDCALL Reserved7() = 0;                                    // 7
    // CanRun answers with a WordBool for one command number of a module. Granted answers with an
    // int32_t for an action name.
    virtual HRESULT QV_STDCALL CanRun(int32_t CommandNo, const char16_t* Module, int32_t Flag,
                                      WordBool* Allowed) = 0;                       // 8
    virtual HRESULT QV_STDCALL Granted(const char16_t* ActionName, int32_t* Grant) = 0;  // 9
    // Defined lets a caller tell an action name that is unknown from one that is defined but not
    // granted.
    virtual HRESULT QV_STDCALL Defined(const char16_t* ActionName, WordBool* IsDefined) = 0;  // 10
protected:
    ~IQVPrivileges() = default;
};

// Grid-layout store, reached by the name "IQVGridConfig".
struct IQVGridConfig : IQVInterface {
    // GetLayout, Edit and DeleteLayout take no names, so the module, form and grid names set
    // through these three slots pick the layout those calls act on. Set the names first.
    virtual HRESULT QV_STDCALL SetModuleName(const char16_t* Name) = 0;             // 6
    virtual HRESULT QV_STDCALL SetFormName(const char16_t* Name) = 0;               // 7
    virtual HRESULT QV_STDCALL SetGridName(const char16_t* Name) = 0;               // 8
    // The root can come back null on a successful call, so callers must handle a missing layout.
    virtual HRESULT QV_STDCALL GetLayout(TQVXMLNode** Root) = 0;                    // 9, null when none
    // Confirmed reports whether the editor was confirmed; Layout is passed as text.
    virtual HRESULT QV_STDCALL Edit(QvHandle Owner, const char16_t* Layout, WordBool* Confirmed) = 0;  // 10
    virtual HRESULT QV_STDCALL DeleteLayout() = 0;                                  // 11
protected:
    ~IQVGridConfig() = default;
};

// Card reader, reached by the name "IQVIDCard".
struct IQVIDCard : IQVInterface {
    virtual HRESULT QV_STDCALL SetKind(const char16_t* Kind) = 0;                   // 6
    virtual HRESULT QV_STDCALL Start() = 0;                                         // 7
    virtual HRESULT QV_STDCALL Read(int32_t Arg, int32_t* Result) = 0;              // 8
    virtual HRESULT QV_STDCALL GetRecordCount(int32_t* Count) = 0;                  // 9
    // Fields are read by name and come back as text.
    virtual HRESULT QV_STDCALL GetField(const char16_t* Name, WideString* Value) = 0;  // 10
    virtual HRESULT QV_STDCALL Stop() = 0;                                          // 11
protected:
    ~IQVIDCard() = default;
};

// Rows picked in the search window.
struct IQVPickResult : IUnknown {
    // The result walks like IQVLookupTable, with First, Next and GetEof, but its fields are
    // reached only by name.
    virtual HRESULT QV_STDCALL GetRecordCount(int32_t* Count) = 0;                  // 3
    virtual HRESULT QV_STDCALL First() = 0;                                         // 4
    virtual HRESULT QV_STDCALL Next() = 0;                                          // 5
    virtual HRESULT QV_STDCALL GetEof(WordBool* Eof) = 0;                           // 6
    virtual HRESULT QV_STDCALL GetFieldText(const char16_t* Name, WideString* Value) = 0;  // 7
    virtual HRESULT QV_STDCALL GetFieldInteger(const char16_t* Name, int32_t* Value) = 0;  // 8
    // Test GetFieldIsNull before GetFieldInteger, since an int32_t value cannot show a missing
    // one.
    virtual HRESULT QV_STDCALL GetFieldIsNull(const char16_t* Name, WordBool* IsNull) = 0; // 9
protected:
    ~IQVPickResult() = default;
};

// Common search window, reached by the name "IQVDataPicker".
struct IQVDataPicker : IQVInterface {
    virtual HRESULT QV_STDCALL GetResult(IQVPickResult** Result) = 0;               // 6
    // The window carries two separate parameter lists, each an IQVParams.
    virtual HRESULT QV_STDCALL GetParams1(IQVParams** Params) = 0;                  // 7
    virtual HRESULT QV_STDCALL GetParams2(IQVParams** Params) = 0;                  // 8
    virtual HRESULT QV_STDCALL SetProperty(int32_t Number, const char16_t* Text) = 0;  // 9
    // Owner is the parent window handle. Picked reports through a WordBool whether the window
    // ended with a pick, apart from the HRESULT.
    virtual HRESULT QV_STDCALL Execute(QvHandle Owner, int32_t ScriptNo, int32_t Mode,
                                       const char16_t* Text, WordBool* Picked) = 0; // 10
protected:
    ~IQVDataPicker() = default;
};

// Standard stream interface (the layout of the system's IStream).
struct IQVStream : IUnknown {
    // By the IStream rule, Done can be smaller than Count, so reading loops on Done rather than
    // assuming a full buffer.
    virtual HRESULT QV_STDCALL Read(void* Buffer, uint32_t Count, uint32_t* Done) = 0;         // 3
    virtual HRESULT QV_STDCALL Write(const void* Buffer, uint32_t Count, uint32_t* Done) = 0;  // 4
    // Origin follows IStream: 0 counts from the start, 1 from the current position and 2 from the
    // end.
    virtual HRESULT QV_STDCALL Seek(int64_t Offset, uint32_t Origin, uint64_t* NewPosition) = 0;  // 5
    virtual HRESULT QV_STDCALL SetSize(uint64_t Size) = 0;                                     // 6
    virtual HRESULT QV_STDCALL CopyTo(IQVStream* Target, uint64_t Count, uint64_t* Read,
                                      uint64_t* Written) = 0;                                  // 7
    virtual HRESULT QV_STDCALL Commit(uint32_t Flags) = 0;                                     // 8
    virtual HRESULT QV_STDCALL Revert() = 0;                                                   // 9
    virtual HRESULT QV_STDCALL LockRegion(uint64_t Offset, uint64_t Count, uint32_t Type) = 0;    // 10
    virtual HRESULT QV_STDCALL UnlockRegion(uint64_t Offset, uint64_t Count, uint32_t Type) = 0;  // 11
    // StatStg is untyped. The caller passes a buffer laid out as the system's STATSTG record.
    virtual HRESULT QV_STDCALL Stat(void* StatStg, uint32_t Flag) = 0;                         // 12
    virtual HRESULT QV_STDCALL Clone(IQVStream** Copy) = 0;                                    // 13
protected:
    ~IQVStream() = default;
};

// Report engine "Qv.Print".
struct IQVPrint : IQVInterface {
    // Reserved6 and Reserved7 put GetErrorText at slot 8. That slot is the report engine's own
    // error text, besides GetLastError at slot 5.
    virtual HRESULT QV_STDCALL Reserved6() = 0;                                               // 6
    virtual HRESULT QV_STDCALL Reserved7() = 0;                                               // 7
    virtual HRESULT QV_STDCALL GetErrorText(WideString* Text) = 0;                            // 8
    virtual HRESULT QV_STDCALL Reserved9() = 0;                                               // 9
    // Design, Print and Preview each take a FormatId and report success in Ok, apart from the
    // HRESULT.
    virtual HRESULT QV_STDCALL Design(int32_t FormatId, WordBool* Ok) = 0;                    // 10
    virtual HRESULT QV_STDCALL Print(int32_t FormatId, WordBool Flag1, WordBool Flag2, WordBool* Ok) = 0;  // 11
    virtual HRESULT QV_STDCALL Preview(int32_t FormatId, WordBool Flag, WordBool* Ok) = 0;    // 12
    virtual HRESULT QV_STDCALL Reserved13() = 0;                                              // 13
    // Recordset: a stream in the memory-table CSV format of the database query.
    virtual HRESULT QV_STDCALL AddRecordset(IQVStream* Recordset, int32_t Index, const char16_t* Name) = 0;  // 14
    virtual HRESULT QV_STDCALL AddStreamDataSet(IQVStream* Stream, int32_t Index, int32_t Kind,
                                                const char16_t* Name) = 0;                    // 15
    virtual HRESULT QV_STDCALL Reserved16() = 0;                                              // 16
    virtual HRESULT QV_STDCALL LoadReportByCode(const char16_t* Code, const char16_t* Variables,
                                                const char16_t* Extra) = 0;                   // 17
    // Command sends a text command and returns a numeric Answer.
    virtual HRESULT QV_STDCALL Command(const char16_t* Text, int32_t* Answer) = 0;            // 18
    virtual HRESULT QV_STDCALL Reserved19() = 0;                                              // 19
    virtual HRESULT QV_STDCALL Reset() = 0;                                                   // 20
protected:
    ~IQVPrint() = default;
};

// IQVPrint2 appends GetPageCount at slot 21, directly after Reset at 20.
struct IQVPrint2 : IQVPrint {
    virtual HRESULT QV_STDCALL GetPageCount(int32_t* Count) = 0;                              // 21
protected:
    ~IQVPrint2() = default;
};

// Bill-printing interface of the host module "QV.Rate" ("IQVInvoice_SJ",
// "IQVInvoice_PJ").
struct IQVInvoice : IQVInterface {
    virtual HRESULT QV_STDCALL Reserved6() = 0;                                               // 6
    // The next bill number for BillKind comes back as text, not as an integer.
    virtual HRESULT QV_STDCALL GetNextBillNo(int32_t BillKind, WideString* BillNo) = 0;       // 7
    virtual HRESULT QV_STDCALL Reserved8() = 0;                                               // 8
    // Result 1 done, 2 not done, 3 failed (GetLastError).
    virtual HRESULT QV_STDCALL Print(int32_t Reserved, int32_t DocumentKind, int32_t ReprintMode,
                                     const char16_t* ConfigXml, int32_t* Result) = 0;          // 9
protected:
    ~IQVInvoice() = default;
};

// Card-payment terminal, reached by the name "IQVPOSClient".
struct IQVPOSClient : IQVInterface {
    virtual HRESULT QV_STDCALL SelectDevice(const char16_t* Name) = 0;                        // 6
    virtual HRESULT QV_STDCALL GetIsOpen(WordBool* Open) = 0;                                 // 7
    // The status comes back as an int32_t, separate from the WordBool of GetIsOpen.
    virtual HRESULT QV_STDCALL GetStatus(int32_t* Status) = 0;                                // 8
    // Result 1 success.
    virtual HRESULT QV_STDCALL Transact(int32_t Command, WideString* Text, int32_t* Result) = 0;  // 9
protected:
    ~IQVPOSClient() = default;
};

// ---------------------------------------------------------------------------
// Exports of a plug-in library.
extern "C" {
// The export returns nothing, so a failed creation can show only through what Plugin receives. The
// typedefs carry no QV_STDCALL and so use the compiler's default calling convention, which the
// exporting library must match.
typedef void (*QvCreateInstanceProc)(IQVExtention** Plugin, IQvApplication* Host);
// Takes no instance pointer and returns an int32_t count or code, unlike the interface methods,
// which return HRESULT.
typedef int32_t (*QvReleaseInstanceProc)();
}
