/*
 * Builds the tables that describe the control's interface, its events and its enumerations. Small
 * helpers append the entries, and each public accessor builds its table on the first call and
 * returns the same object from then on. KSTVReaderControl::BuildDispatch walks the interface table
 * and wants exactly one handler for each pair of DISPID and kind, so a change to the members here
 * needs a matching change there.
 */
#include "reader/control/kstv_type_info.h"

namespace kstv {

namespace {

using namespace platform::com;

// A property's read and write entries (and, for objects, the write by reference).
void Property(std::vector<MemberInfo>& List, const char* Name, DISPID Id, VARTYPE Type, bool Writable = true,
              const char* TypeName = nullptr, bool ByReference = false)
{
    // The entries of a property share name and DISPID and differ in Kind. The value's type stands
    // in Result for a read, but as the type of the single parameter for a write, which has no
    // result.
    List.push_back({Name, Id, DISPATCH_PROPERTYGET, Type, {}, TypeName});
    if (Writable)
        List.push_back({Name, Id, DISPATCH_PROPERTYPUT, VT_EMPTY, {{"Value", Type}}, TypeName});
    // Font is the property that asks for this, so it takes three entries in a row: read, write and
    // write by reference.
    if (ByReference)
        List.push_back({Name, Id, DISPATCH_PROPERTYPUTREF, VT_EMPTY, {{"Value", Type}}, TypeName});
}

void Method(std::vector<MemberInfo>& List, const char* Name, DISPID Id, std::vector<ParameterInfo> Parameters = {})
{
    List.push_back({Name, Id, DISPATCH_METHOD, VT_EMPTY, std::move(Parameters), nullptr});
}

// The order of the calls is the order of the table slots, not of the DISPIDs, so a new entry in
// the middle moves the slots of those after it. Visible, for example, gives two entries with
// DISPID 1, the read before the write.
std::vector<MemberInfo> MakeInterface()
{
    std::vector<MemberInfo> L;
    Property(L, "Visible", DispVisible, VT_BOOL);
    Property(L, "AutoScroll", DispAutoScroll, VT_BOOL);
    Property(L, "AutoSize", DispAutoSize, VT_BOOL);
    Property(L, "Caption", DispCaption, VT_BSTR);
    Property(L, "Color", DispColor, VT_I4, true, "OLE_COLOR");
    Property(L, "Font", DispFont, VT_DISPATCH, true, "IFontDisp", true);
    Property(L, "KeyPreview", DispKeyPreview, VT_BOOL);
    Property(L, "PixelsPerInch", DispPixelsPerInch, VT_I4);
    Property(L, "PrintScale", DispPrintScale, VT_I4, true, "TxPrintScale");
    Property(L, "Scaled", DispScaled, VT_BOOL);
    // Read-only: no write entry is made. BuildDispatch must then register no write handler either,
    // or its final check throws.
    Property(L, "Active", DispActive, VT_BOOL, false);
    Property(L, "DropTarget", DispDropTarget, VT_BOOL);
    Property(L, "HelpFile", DispHelpFile, VT_BSTR);
    Property(L, "DoubleBuffered", DispDoubleBuffered, VT_BOOL);
    Property(L, "AlignDisabled", DispAlignDisabled, VT_BOOL, false);
    Property(L, "VisibleDockClientCount", DispVisibleDockClientCount, VT_I4, false);
    Property(L, "Enabled", DispEnabled, VT_BOOL);
    // VT_I2 here is why the control gives Cursor handlers of its own instead of the helper that
    // returns VT_I4.
    Property(L, "Cursor", DispCursor, VT_I2);
    Property(L, "HelpType", DispHelpType, VT_I4, true, "TxHelpType");
    Property(L, "HelpKeyword", DispHelpKeyword, VT_BSTR);
    Method(L, "GoBackwardStack", DispGoBackwardStack);
    Method(L, "GoForwardStack", DispGoForwardStack);
    Method(L, "GotoFirstPage", DispGotoFirstPage);
    Method(L, "GotoLastPage", DispGotoLastPage);
    Method(L, "GotoNextPage", DispGotoNextPage);
    Method(L, "GotoPreviousPage", DispGotoPreviousPage);
    Method(L, "LoadFile", DispLoadFile, {{"fileName", VT_BSTR}});
    Method(L, "Print", DispPrint);
    Method(L, "PrintAll", DispPrintAll);
    Method(L, "PrintAllFit", DispPrintAllFit, {{"bOn", VT_BOOL}});
    Method(L, "PrintPages", DispPrintPages, {{"nFrom", VT_I4}, {"nTo", VT_I4}});
    Method(L, "PrintPagesFit", DispPrintPagesFit, {{"nFrom", VT_I4}, {"nTo", VT_I4}, {"bShrinkToFit", VT_BOOL}});
    Method(L, "PrintWithDialog", DispPrintWithDialog);
    Method(L, "SetCurrentHighlight", DispSetCurrentHighlight,
           {{"nLeft", VT_I4}, {"nTop", VT_I4}, {"nRight", VT_I4}, {"nBottom", VT_I4}});
    Method(L, "SetCurrentPage", DispSetCurrentPage, {{"nPage", VT_I4}});
    Method(L, "SetLayoutMode", DispSetLayoutMode, {{"szLayoutMode", VT_BSTR}});
    Method(L, "SetNamedDest", DispSetNamedDest, {{"szNameDest", VT_BSTR}});
    Method(L, "SetPageMode", DispSetPageMode, {{"szPageMode", VT_BSTR}});
    Method(L, "SetShowScrollbars", DispSetShowScrollbars, {{"bOn", VT_BOOL}});
    Method(L, "SetShowToolbar", DispSetShowToolbar, {{"bOn", VT_BOOL}});
    Method(L, "SetView", DispSetView, {{"szViewMode", VT_BSTR}});
    Method(L, "SetViewRect", DispSetViewRect, {{"left", VT_R4}, {"top", VT_R4}, {"width", VT_R4}, {"height", VT_R4}});
    Method(L, "SetViewScroll", DispSetViewScroll, {{"szViewMode", VT_BSTR}, {"offset", VT_R4}});
    Method(L, "SetZoom", DispSetZoom, {{"percent", VT_R4}});
    Method(L, "SetZoomScroll", DispSetZoomScroll, {{"percent", VT_R4}, {"left", VT_R4}, {"right", VT_R4}});
    Method(L, "GetVersions", DispGetVersions);
    // Src has DISPID 4 but the last slots of the interface.
    Property(L, "Src", DispSrc, VT_BSTR);
    return L;
}

// The event DISPIDs have gaps (3 is followed by 5, 7 by 11, 11 by 16). Sinks are called by number,
// so the events must not be renumbered to close them.
std::vector<MemberInfo> MakeEvents()
{
    std::vector<MemberInfo> L;
    Method(L, "OnActivate", EventOnActivate);
    Method(L, "OnClick", EventOnClick);
    Method(L, "OnCreate", EventOnCreate);
    Method(L, "OnDblClick", EventOnDblClick);
    Method(L, "OnDestroy", EventOnDestroy);
    Method(L, "OnDeactivate", EventOnDeactivate);
    // The third field marks Key as passed by reference, which lets the sink hand back a changed
    // key.
    Method(L, "OnKeyPress", EventOnKeyPress, {{"Key", VT_I2, true}});
    Method(L, "OnPaint", EventOnPaint);
    return L;
}

} // namespace

const std::vector<MemberInfo>& ReaderInterfaceMembers()
{
    // Built once and not changed afterwards, so references to the list and the pointers from
    // FindReaderMember stay valid while the program runs.
    static const std::vector<MemberInfo> Members = MakeInterface();
    return Members;
}

const std::vector<MemberInfo>& ReaderEventMembers()
{
    static const std::vector<MemberInfo> Members = MakeEvents();
    return Members;
}

const std::vector<EnumerationInfo>& ReaderEnumerations()
{
    static const std::vector<EnumerationInfo> List = {
        {"TxPrintScale",
         GUID_TxPrintScale,
         {{"poNone", poNone}, {"poProportional", poProportional}, {"poPrintToFit", poPrintToFit}}},
        {"TxMouseButton", GUID_TxMouseButton, {{"mbLeft", mbLeft}, {"mbRight", mbRight}, {"mbMiddle", mbMiddle}}},
        {"TxHelpType", GUID_TxHelpType, {{"htKeyword", htKeyword}, {"htContext", htContext}}},
    };
    return List;
}

// Id alone is not enough, as a property's read and write share it: DispActive is found with
// DISPATCH_PROPERTYGET but gives null with DISPATCH_PROPERTYPUT. Kind must be a single flag,
// because it is compared for equality; DISPATCH_METHOD | DISPATCH_PROPERTYGET (1 | 2 = 3) matches
// nothing.
const MemberInfo* FindReaderMember(DISPID Id, std::uint16_t Kind)
{
    for (const MemberInfo& Member : ReaderInterfaceMembers())
        if (Member.Id == Id && Member.Kind == Kind)
            return &Member;
    return nullptr;
}

} // namespace kstv
