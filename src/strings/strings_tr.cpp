/*
 * Supplies the installer's Turkish interface text as a fixed table of numeric ids and strings. The
 * table is a constexpr array in an anonymous namespace, so it lives in static storage and is
 * reachable only through TurkishStrings. Callers get a read-only view of the whole array and do
 * their own lookups by id. No lookup, formatting or placeholder expansion happens here.
 */
#include "strings/string_table.h"

namespace strings {
namespace {

// Each entry pairs an id with its text. Ids are listed in ascending order and none repeats, though
// several ids share identical text. Some texts carry placeholders such as ${product}, ${legal},
// ${account} or %{logName}, HTML anchors, leading or embedded \n breaks, or trailing spaces. All
// of these are stored verbatim, so whoever shows a text must do any substitution itself. Changing
// an id changes which text a lookup by that number finds.
constexpr StringEntry kTable[] = {
    {1021, "Nebrix Vorarudu'yu yükle"},
    {1030, "İptal"},
    {1040, "Nebrix.Disk'in kurulumu iptal edilsin mi?"},
    {1050, "Nebrix.Disk indiriliyor..."},
    {1060, "Nebrix.Disk indirilemedi."},
    {1070, "\nKurulum paketini indirmek ister misiniz?"},
    {1080, "Bitir"},
    {1100, "Nebrix.Disk kuruluyor..."},
    {1110, "Nebrix.Disk kurulumu başarısız oldu."},
    {1120, "Nebrix.Disk kurulurken bir hata oluştu"},
    {1130, "Nebrix.Disk başarıyla kuruldu"},
    {1140, "Nebrix.Disk kurulum sihirbazı"},
    {1150, "Nebrix'i varsayılan arama motorum ve hizmet sağlayıcım yap"},
    {1155, "Nebrix'i arama motorunuz ve ana sayfanız yapın"},
    {1160, "Nebrix.Disk kurulamadı.\nNebrix'e bir hata raporu göndermek ister misiniz?"},
    {1170, "Nebrix.Disk'i ve tüm bileşenlerini kaldırmak istediğinizden emin misiniz?"},
    {1180, "Nebrix.Disk'i kaldır"},
    {1200, "Nebrix.Disk ayıklanıyor..."},
    {1210, "Nebrix.Disk ayıklanamadı."},
    {1211, "5204"},
    {1212, "nxupdate-exec-en.exe"},
    {1213,
     "Nebrix.Disk'i kurmak için şu adımları izleyin:\n - Nebrix.Disk kurulum dosyasını indirin\n - bilgisayarda "
     "yönetici olarak oturum açın\n - kurulum dosyasını çalıştırın ve talimatları izleyin\n - \"Kurulum ayarları\" "
     "adımına geldiğinizde \"Tüm kullanıcılar\" seçeneğini belirleyin.\n"},
    {1220, "Nebrix.Disk"},
    {1230, "Nebrix.Disk"},
    {1240, "Nebrix.Disk'i kaldır"},
    {1250, "Nebrix.Disk"},
    {1260,
     "Nebrix.Disk kurulamıyor.\n\nBu yazılım işletim sisteminizle uyumlu değil. Nebrix.Disk; Windows 7 SP1, "
     "Windows 8.1, Windows 10 ve Windows 11 ile uyumludur."},
    {1270, "Nebrix.Disk"},
    {1280, "Nebrix"},
    {1300, "Kur"},
    {1330, "Tüm kullanıcılar "},
    {1340, "Yalnızca geçerli kullanıcı"},
    {1440, "http://${product}/download/NebrixDiskSetupPack.exe/"},
    {1480,
     "Nebrix.Disk bu bilgisayarın tüm kullanıcıları için kurulu. Kuruluma bu ayarlarla devam ederseniz diğer "
     "kullanıcılar onu artık kullanamayacak.\nDevam etmek istediğinizden emin misiniz?"},
    {1500,
     "Nebrix.Disk'i kurmak için İkincil Oturum Açma hizmetini çalıştırmanız ya da bağımsız yükleyiciyi kullanmanız "
     "gerekir.\n\nHizmeti etkinleştirmek için Denetim Masası'nı açın, Yönetimsel Araçlar'ı, ardından Hizmetler'i "
     "seçin ve listeden İkincil Oturum Açma'yı seçin.\n\nBağımsız yükleyiciyi kullanmak için şu adımları izleyin:\n- "
     "Nebrix.Disk bağımsız yükleyicisini indirin;\n- bilgisayarda yönetici olarak oturum açın;\n- yükleyiciyi "
     "çalıştırın ve talimatları izleyin;\n- \"Kurulum ayarları\" altında \"Tüm kullanıcılar\" seçeneğini "
     "belirleyin."},
    {1510, "Fotoğrafları ve videoları içe aktar"},
    {1520, "Nebrix.Disk"},
    {1530, "Nebrix.Browser'ı yükle"},
    {1531,
     "Kurulum programından çıkmak için \"Bitir\" düğmesine tıklayın.\n\n\nNebrix.Browser, internette arama "
     "yapmanın güvenli ve kolay bir yoludur."},
    {1532,
     "Bu yazılımı yükleyip kullanarak \n<a href=\"https://${legal}/browser_agreement/\">Lisans Sözleşmesi</a>'nde "
     "yer alan koşulları kabul etmiş olursunuz"},
    {1533,
     "Bu yazılımı yükleyip kullanarak \n<a href=\"https://${legal}/browser_agreement/\">Nebrix.Browser</a>\n ve "
     "<a href=\"https://${legal}/desktop_software_agreement/\">Zizizoz Izivive</a> lisans sözleşmelerini kabul "
     "etmiş olursunuz"},
    {1534, "Zizizoz Izivive'i yükle"},
    {1535, "Önerilen programları ve ayarları yüklemek için \"Bitir\" düğmesine tıklayın."},
    {1536, "Kurulum programından çıkmak için \"Bitir\" düğmesine tıklayın."},
    {1537, "https://${account}/auth/token"},
    {1539, "Nebrix.Disk'te ekran görüntüleri"},
    {1540, "Nebrix.Disk'te notlar"},
    {1541, "promo http://${product}"},
    {1542, "feedback http://${feedback}/disk/?log=%{logName}@"},
    {1601, "Nebrix.Disk ile dosyalarınızı buluta aktararak bilgisayarınızdan silebilirsiniz"},
    {1602, "Bilgisayarınızda yer açın"},
    {1603, "Bir metni dikte edin ya da yazın, bulutta güvenle saklansın"},
    {1604, "Not alın"},
    {1605,
     "Bunun için PrintScreen tuşuna basın. İsterseniz bir ok çizin, yorum ekleyin ve ekran görüntüsünün "
     "bağlantısını alın"},
    {1606, "Ekran görüntüsü alın"},
    {1700, "İptal"},
    {1701, "Devam"},
    {1702,
     "Yeni Nebrix.Disk, bilgisayarınızda yüklü olan iki sürümün de (1.0 ve 2.0) yerini alacak. Devam etmek "
     "istediğinizden emin misiniz? "},
    {1703, "Nebrix.Disk 3.0 kurulumu"},
};

}  // namespace

// Returns a span over every entry of kTable without copying any of them. Because the array has
// static storage duration, the span stays valid for the whole program. Its size is the entry
// count, so adding an entry needs no change here.
std::span<const StringEntry> TurkishStrings() { return kTable; }

}  // namespace strings
