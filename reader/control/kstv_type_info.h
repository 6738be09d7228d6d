// The type library of the reader control, as a static table: the library,
// the coclass, the dual interface IKSTVReader with every member's DISPID,
// kind, parameter and result types, the events interface and the
// enumerations. The control's dispatch is built from this table, so the two
// cannot differ.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kstv {

using platform::com::DISPID;
using platform::com::VARTYPE;

inline constexpr platform::com::GUID LIBID_kstv = platform::com::MakeGuid("{3CB6130E-9554-42C1-9A90-515ECB83F8B4}");
inline constexpr platform::com::CLSID CLSID_KSTVReader =
    platform::com::MakeGuid("{7C11C6ED-D06A-49F0-A226-9E1005FBC347}");
inline constexpr platform::com::IID IID_IKSTVReader = platform::com::MakeGuid("{C1E974ED-E775-4C4D-8501-448180142584}");
inline constexpr platform::com::IID DIID_IKSTVReaderEvents =
    platform::com::MakeGuid("{9B5641D0-8D72-4DB8-9AD1-2BCD03C29E8F}");
inline constexpr platform::com::GUID GUID_TxPrintScale =
    platform::com::MakeGuid("{D23D48A7-CC73-456A-8CE3-F58FB355F2BC}");
inline constexpr platform::com::GUID GUID_TxMouseButton =
    platform::com::MakeGuid("{118273C2-7484-4689-B59B-0D26749D1420}");
inline constexpr platform::com::GUID GUID_TxHelpType =
    platform::com::MakeGuid("{2F878ABC-95CB-41A5-9447-71A684CC5A6F}");

inline constexpr const char* TypeLibraryName = "kstv";
inline constexpr const char* TypeLibraryVersion = "1.0";
inline constexpr std::uint32_t TypeLibraryLocale = 0x409;
inline constexpr const char* TypeLibraryHelpText = "Brevane ActiveX Control";
inline constexpr const char* CoclassHelpText = "KSTVReader Control";
inline constexpr const char* InterfaceHelpText = "Dispatch interface for KSTVReader Control";
inline constexpr const char* EventsHelpText = "Events interface for KSTVReader Control";
// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL
inline constexpr std::uint32_t ControlMiscStatus = 0x12000;

// DISPIDs of IKSTVReader.
enum ReaderDispid : DISPID {
    DispVisible = 1,
    DispAutoScroll = 2,
    DispAutoSize = 3,
    DispSrc = 4,
    DispKeyPreview = 5,
    DispPixelsPerInch = 6,
    DispPrintScale = 7,
    DispScaled = 8,
    DispActive = 9,
    DispDropTarget = 10,
    DispHelpFile = 11,
    DispDoubleBuffered = 12,
    DispAlignDisabled = 13,
    DispVisibleDockClientCount = 14,
    DispCursor = 15,
    DispHelpType = 16,
    DispHelpKeyword = 17,
    DispGoBackwardStack = 18,
    DispGoForwardStack = 19,
    DispGotoFirstPage = 20,
    DispGotoLastPage = 21,
    DispGotoNextPage = 22,
    DispGotoPreviousPage = 23,
    DispLoadFile = 24,
    DispPrint = 25,
    DispPrintAll = 26,
    DispPrintAllFit = 27,
    DispPrintPages = 28,
    DispPrintPagesFit = 29,
    DispPrintWithDialog = 30,
    DispSetCurrentHighlight = 31,
    DispSetCurrentPage = 32,
    DispSetLayoutMode = 33,
    DispSetNamedDest = 34,
    DispSetPageMode = 35,
    DispSetShowScrollbars = 36,
    DispSetShowToolbar = 37,
    DispSetView = 38,
    DispSetViewRect = 39,
    DispSetViewScroll = 40,
    DispSetZoom = 41,
    DispSetZoomScroll = 42,
    DispGetVersions = 43,
    DispCaption = -518, // DISPID_CAPTION
    DispColor = -501,   // DISPID_BACKCOLOR
    DispFont = -512,    // DISPID_FONT
    DispEnabled = -514, // DISPID_ENABLED
};

// DISPIDs of IKSTVReaderEvents.
enum ReaderEventDispid : DISPID {
    EventOnActivate = 1,
    EventOnClick = 2,
    EventOnCreate = 3,
    EventOnDblClick = 5,
    EventOnDestroy = 6,
    EventOnDeactivate = 7,
    EventOnKeyPress = 11,
    EventOnPaint = 16,
};

// TxPrintScale, TxMouseButton, TxHelpType.
enum TxPrintScale : std::int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxMouseButton : std::int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TxHelpType : std::int32_t { htKeyword = 0, htContext = 1 };

struct EnumerationInfo {
    const char* Name;
    platform::com::GUID Id;
    std::vector<std::pair<const char*, std::int32_t>> Values;
};

struct ParameterInfo {
    const char* Name;
    VARTYPE Type;
    bool ByReference = false;
};

// One callable entry: a method, a property read, write or write by reference.
struct MemberInfo {
    const char* Name;
    DISPID Id;
    std::uint16_t Kind; // DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT, _PROPERTYPUTREF
    VARTYPE Result;     // VT_EMPTY for none
    std::vector<ParameterInfo> Parameters;
    const char* TypeName = nullptr; // the enumeration or object type of an I4 or DISPATCH
};

// The entries of IKSTVReader in the order of the interface's table slots.
const std::vector<MemberInfo>& ReaderInterfaceMembers();
// The events of IKSTVReaderEvents (all methods without result).
const std::vector<MemberInfo>& ReaderEventMembers();
const std::vector<EnumerationInfo>& ReaderEnumerations();

// The entry of a DISPID and kind; null when the interface has none.
const MemberInfo* FindReaderMember(DISPID Id, std::uint16_t Kind);

} // namespace kstv
