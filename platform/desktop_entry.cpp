/*
 * Turns a DesktopEntry into the text of a ".desktop" file and writes it. The command line passes
 * through two layers in a fixed order: each argument is quoted for Exec first, then the joined
 * line is escaped like any other string value.
 */
#include "platform/desktop_entry.h"

#include "platform/file_replace.h"

namespace platform {

std::string QuoteExecArgument(std::string_view Argument)
{
    constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument needs the quotes too, or it would vanish from the command line.
    const bool Quote = Argument.empty() || Argument.find_first_of(Reserved) != std::string_view::npos;
    std::string Out;
    if (Quote)
        Out += '"';
    for (char C : Argument) {
        // Doubled with or without quotes: 50% becomes 50%%.
        if (C == '%') {
            Out += "%%";
            continue;
        }
        if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\'))
            Out += '\\';
        Out += C;
    }
    if (Quote)
        Out += '"';
    return Out;
}

std::string EscapeDesktopValue(std::string_view Value)
{
    std::string Out;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char C = Value[I];
        // Only a leading space is escaped, since a reader would otherwise drop it as padding after
        // the equals sign.
        if (C == '\\')
            Out += "\\\\";
        else if (C == '\n')
            Out += "\\n";
        else if (C == '\t')
            Out += "\\t";
        else if (C == '\r')
            Out += "\\r";
        else if (C == ' ' && I == 0)
            Out += "\\s";
        else
            Out += C;
    }
    return Out;
}

std::string DesktopEntryText(const DesktopEntry& Entry)
{
    std::string Exec = QuoteExecArgument(Entry.Target.string());
    for (const std::string& Argument : Entry.Arguments)
        Exec += ' ' + QuoteExecArgument(Argument);
    // Appended without quoting, which would double its percent sign and turn the field code into
    // plain text.
    if (!Entry.FieldCode.empty())
        Exec += ' ' + Entry.FieldCode;
    std::string Text = "[Desktop Entry]\nType=Application\n";
    Text += "Name=" + EscapeDesktopValue(Entry.Name) + '\n';
    // The second layer doubles the backslashes of the first: the argument a$b is quoted as "a\$b"
    // and stands in the file as "a\\$b".
    Text += "Exec=" + EscapeDesktopValue(Exec) + '\n';
    if (!Entry.WorkingFolder.empty())
        Text += "Path=" + EscapeDesktopValue(Entry.WorkingFolder.string()) + '\n';
    if (!Entry.Icon.empty())
        Text += "Icon=" + EscapeDesktopValue(Entry.Icon.string()) + '\n';
    if (!Entry.Comment.empty())
        Text += "Comment=" + EscapeDesktopValue(Entry.Comment) + '\n';
    if (!Entry.MimeTypes.empty())
        Text += "MimeType=" + EscapeDesktopValue(Entry.MimeTypes) + '\n';
    if (Entry.Hidden)
        Text += "NoDisplay=true\n";
    return Text;
}

bool WriteDesktopEntry(const std::filesystem::path& File, const DesktopEntry& Entry)
{
    return ReplaceFileContents(File, DesktopEntryText(Entry));
}

} // namespace platform
