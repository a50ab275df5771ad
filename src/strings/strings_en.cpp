/*
 * Holds the English texts, one entry per id, as UTF-8 literals; this table's id set is the one
 * that AllStringIds reports and that the tests expect every other language to match. Addresses
 * hold ${...} placeholders that the lookup fills with the language's hosts. Several ids share a
 * text, for example 1220, 1230 and 1250. Embedded "\n" sequences are line breaks that the
 * interface shows as they are, and adjacent literals join into one text.
 */
#include "strings/string_table.h"

namespace strings {
namespace {

// Order does not matter, because the lookup hashes the ids and AllStringIds sorts them, but each
// id must be unique, since only the first entry for an id is kept. Changing the number of entries
// means updating the count of 59 in the tests, and any new id needs a text in the other three
// tables as well.
constexpr StringEntry kTable[] = {
    {1021, "Install Nebrix Vorarudu"},
    {1030, "Cancel"},
    {1040, "Are you sure you want to quit the Nebrix.Disk installation wizard?"},
    {1050, "Downloading Nebrix.Disk..."},
    {1060, "Unable to download Nebrix.Disk."},
    {1070, "\nWould you like to download the installation pack?"},
    {1080, "Done"},
    {1100, "Installing Nebrix.Disk..."},
    {1110, "Nebrix.Disk installation failed."},
    {1120, "An error occurred while installing Nebrix.Disk"},
    {1130, "Nebrix.Disk installed successfully"},
    {1140, "Nebrix.Disk installation wizard"},
    {1150, "Make Nebrix my default search engine and service provider"},
    {1155, "Make Nebrix your search engine and home page"},
    {1160, "Unable to install Nebrix.Disk.\nWould you like to send a bug report to Nebrix?"},
    {1170, "Are you sure you want to uninstall Nebrix.Disk and all of its components?"},
    {1180, "Uninstall Nebrix.Disk"},
    {1200, "Extracting Nebrix.Disk..."},
    {1210, "Unable to extract Nebrix.Disk."},
    {1211, "5204"},
    {1212, "nxupdate-exec-en.exe"},
    {1213,
     "Please follow these steps to install Nebrix.Disk:\n - download the Nebrix.Disk setup file\n - log in as the "
     "computer administrator\n - launch the setup file and follow the instructions\n - select \"For all users\" when "
     "you reach the \"Installation settings\" step.\n"},
    {1220, "Nebrix.Disk"},
    {1230, "Nebrix.Disk"},
    {1240, "Uninstall Nebrix.Disk"},
    {1250, "Nebrix.Disk"},
    {1260,
     "Nebrix.Disk cannot be installed.\n\nThis software is not compatible with your operating system. Nebrix.Disk is "
     "compatible with Windows 7 SP1, Windows 8.1, Windows 10 and Windows 11."},
    {1270, "Nebrix.Disk"},
    {1280, "Nebrix"},
    {1300, "Install"},
    {1330, "For all users"},
    {1340, "For current user only"},
    {1440, "http://${product}/download/NebrixDiskSetupPack.exe/"},
    {1480,
     "Nebrix.Disk is installed for all users of this computer. If you continue the installation process with these "
     "settings, it will no longer be available for other users.\nAre you sure you want to continue?"},
    {1500,
     "You must run the Secondary Logon service or use the standalone installer to install Nebrix.Disk.\n\nTo enable "
     "the service, please go to the Control Panel, select Administrative Tools, then Services and select Secondary "
     "Logon from the list.\n\nFollow these instructions to use the standalone installer:\n- download the Nebrix.Disk "
     "standalone installer;\n- log in to the computer as an administrator;\n- launch the installer and follow the "
     "instructions;\n- select \"For all users\" under \"Installation settings\"."},
    {1510, "Import photos and videos"},
    {1520, "Nebrix.Disk"},
    {1530, "Install Nebrix.Browser"},
    {1531,
     "Click \"Done\" to exit the installation program.\n\n\nNebrix.Browser is a secure and convenient way to search "
     "the internet."},
    {1532,
     "By installing and using this software, you agree with the \nconditions found in the "
     "<a href=\"https://${legal}/browser_agreement/\">License Agreement</a>"},
    {1533,
     "By installing and using this software, you agree \nto the license agreements for "
     "<a href=\"https://${legal}/browser_agreement/\">Nebrix.Browser</a>\n and the "
     "<a href=\"https://${legal}/desktop_software_agreement/\">Zizizoz Izivive</a>"},
    {1534, "Install Zizizoz Izivive"},
    {1535, "Click \"Finish\" to install the recommended programs and settings."},
    {1536, "Click \"Finish\" to exit the installation program."},
    {1537, "https://${account}/auth/token"},
    {1539, "Screenshots in Nebrix.Disk"},
    {1540, "Notes in Nebrix.Disk"},
    {1541, "promo http://${product}"},
    {1542, "feedback http://${feedback}/disk/desktop/?fileaddr=%{logName}@"},
    {1601, "With Nebrix.Disk, you can delete files on your computer by transferring them to the cloud"},
    {1602, "Free up space on your computer"},
    {1603, "Dictate or type a text and it will be securely saved in the cloud"},
    {1604, "Write notes"},
    {1605,
     "To do this, press PrintScreen. If you want, draw an arrow, add a comment and get a link to the screenshot"},
    {1606, "Take screenshots"},
    {1700, "Cancel"},
    {1701, "Continue"},
    {1702,
     "The new Nebrix.Disk will replace both versions installed on your computer \xE2\x80\x94 1.0 and 2.0. Are you "
     "sure you want to continue? "},
    {1703, "Nebrix.Disk 3.0 installation"},
};

}  // namespace

// The span views a constexpr array with static storage, so the text pointers stay valid for the
// whole process; the lookup table stores these const char* pointers directly instead of copying
// the texts.
std::span<const StringEntry> EnglishStrings() { return kTable; }

}  // namespace strings
