/*
 * Turns findings, each a kind plus a list of string arguments, into Russian messages for the user.
 * findingText holds one fixed wording per kind and splices the arguments into it. findingSentence
 * builds on it to give a standalone sentence, and fileWarning joins all of one file's findings
 * into a single line that names the file. An argument the wording asks for but the finding lacks
 * reads as an empty string, so a finding with too few arguments still gives text rather than
 * failing.
 */
#include "finding.h"

namespace tables {

// The arguments are inserted exactly as given; the only quoting is the «» that some wordings carry
// around a name.
std::string findingText(const Finding &f)
{
    // a(i) returns the i-th argument, or an empty string when there is no such argument, so no
    // wording can index past the end of args. Returning a reference is sound because the empty
    // string is a function-local static and lives for the whole program.
    const auto a = [&f](size_t i) -> const std::string & {
        static const std::string none;
        return i < f.args.size() ? f.args[i] : none;
    };
    // Every case returns. The meaning of each argument position is set where the finding is made,
    // and a wording need not use the arguments in order.
    switch (f.kind) {
    case Finding::DbfEncrypted:
        return "таблица зашифрована (dBASE IV PROTECT), значения показаны так, как записаны";
    case Finding::DbfCountBeyondData:
        return "в заголовке указано записей: " + a(0) + ", в файле есть только " + a(1) + " (файл обрезан или повреждён)";
    case Finding::DbfMemoMissing:
        return "нет файла примечаний «" + a(0) + "»";
    case Finding::DbfMemoUnreadable:
        return "файл примечаний не читается: " + a(0);
    case Finding::DbfMemoNotShown:
        return a(0) + ", значения полей примечаний не показаны";
    case Finding::PxBlockPastEnd:
        return "блок данных " + a(0) + " за концом файла";
    case Finding::PxBlockRing:
        return "цепочка блоков данных замкнута в кольцо на блоке " + a(0);
    case Finding::PxFileEndsInBlock:
        return "файл обрывается в блоке данных " + a(0);
    case Finding::PxBlockBadCount:
        return "в блоке данных " + a(0) + " неверное число записей";
    case Finding::PxRecordsRead:
        return "прочитано записей: " + a(0) + " из " + a(1) + " по заголовку";
    case Finding::PxPasswordLocked:
        return "таблица защищена паролем, записи не расшифровываются";
    // Both kinds mean the same missing file, so they share one wording.
    case Finding::PxMbMissing:
    case Finding::MbMissing:
        return "нет файла MB «" + a(0) + "», длинные значения полей BLOB недоступны";
    case Finding::BadUpdateDate:
        // The three arguments are joined with dots in the order given. For example, "31", "2" and
        // "99" give "(31.2.99)".
        return "в заголовке неверная дата последнего изменения (" + a(0) + "." + a(1) + "." + a(2) + ")";
    case Finding::MemoFileMissing:
        return "нет файла примечаний «" + a(0) + "», значения полей примечаний недоступны";
    case Finding::MemoFileDamaged:
        return "файл примечаний «" + a(0) + "» повреждён: " + a(1);
    case Finding::MdxMissing:
        return "в заголовке отмечен производственный индекс, но файла «" + a(0) + "» нет";
    case Finding::CdxMissing:
        return "в заголовке отмечен структурный индекс, но файла «" + a(0) + "» нет";
    case Finding::IndexDamaged:
        return "индекс «" + a(0) + "» повреждён: " + a(1);
    case Finding::NoFields:
        return "в таблице нет ни одного поля";
    case Finding::NoFieldsEnd:
        return "в заголовке нет признака конца описаний полей (0Dh)";
    case Finding::RecordLongerThanFields:
        return "длина записи " + a(0) + " байт больше суммы длин полей (" + a(1) + " байт с признаком удаления)";
    case Finding::CountBeyondFile:
        return "в заголовке указано записей: " + a(0) + ", а в файле помещается только " + a(1) +
               " (файл обрезан или повреждён)";
    case Finding::BytesAfterRecords:
        return "после последней записи по заголовку в файле ещё " + a(0) +
               " байт (заголовок насчитывает записей меньше, чем есть)";
    case Finding::NoEndOfFile:
        return "нет признака конца файла (1Ah) после последней записи";
    case Finding::MemoPointersPastEnd:
        return "ссылок на примечания за концом файла примечаний: " + a(0) + " (первая в записи " + a(1) + ")";
    case Finding::PartialLastBlock:
        return "размер файла не кратен размеру блока (" + a(0) + " байт): последний блок неполон";
    case Finding::PrimaryIndexMissing:
        return "таблица ключевая, но файла первичного индекса «" + a(0) + "» нет";
    case Finding::PrimaryIndexDamaged:
        return "первичный индекс «" + a(0) + "» повреждён";
    case Finding::MbDamaged:
        return "файл MB «" + a(0) + "» повреждён";
    case Finding::SecondaryIndexDamaged:
        return "вторичный индекс «" + a(0) + "» повреждён";
    case Finding::IndexKeysDisagree:
        return "индекс «" + a(0) + "» расходится с записями: записей, чей ключ не совпадает со значением полей или "
               "отсутствует, " + a(1) + " (первые: " + a(2) + ")";
    case Finding::IndexKeyCountDiffers:
        return "в индексе «" + a(0) + "» ключей " + a(1) + ", а записей, которые он должен держать, " + a(2);
    case Finding::IndexShorterThanHeader:
        return "файл индекса короче заголовка";
    case Finding::IndexBadTagCount:
        return "в заголовке индекса неверное число тегов (" + a(0) + ")";
    case Finding::TagHeaderPastEnd:
        return "заголовок тега " + a(0) + " за концом файла";
    case Finding::IndexBadKeyLength:
        return "в заголовке индекса неверная длина ключа";
    case Finding::TagDirectoryPastEnd:
        return "узел каталога тегов за концом файла";
    case Finding::TagDirectoryDamaged:
        return "узел каталога тегов повреждён";
    case Finding::CpgUnknown:
        return "кодовая страница «" + a(0) + "» не распознана";
    case Finding::NotPrimaryIndex:
        return "это не первичный индекс Paradox";
    case Finding::MbShorterThanHeader:
        return "файл MB короче своего заголовка (4096 байт)";
    case Finding::NotSecondaryIndex:
        return "это не вторичный индекс Paradox";
    case Finding::IndexUnknownSignature:
        return "неизвестная подпись файла индекса (" + a(0) + ")";
    case Finding::IndexPagePastEnd:
        return "страница " + a(0) + " дерева индекса за концом файла";
    case Finding::IndexPageTwice:
        return "страница " + a(0) + " встречается в дереве индекса дважды";
    case Finding::IndexPageDamaged:
        return "страница " + a(0) + " дерева индекса повреждена";
    case Finding::IndexTooDeep:
        return "дерево индекса слишком глубокое";
    case Finding::ValTooShort:
        return "файл короче заголовка (" + a(0) + " байт из 53)";
    case Finding::ValFieldListDamaged:
        return "список полей в конце файла повреждён";
    case Finding::ValCheckPastEnd:
        return "проверка " + a(0) + " выходит за пределы своей части файла";
    case Finding::ValCheckNoField:
        return "проверка " + a(0) + " относится к полю " + a(1) + ", которого в файле нет";
    case Finding::ValPartsDisagree:
        return "части файла не сходятся: одна кончается на смещении " + a(0) + ", следующая начинается с " + a(1);
    case Finding::ValIntegrityDamaged:
        return "описание ссылочной целостности повреждено";
    case Finding::ValDependentsFlag:
        return "неизвестный признак зависимых таблиц (" + a(0) + ")";
    case Finding::ValUnknownValue:
        return "неизвестное значение " + a(0) + " (" + a(1) + ")";
    case Finding::ValidityUnknown:
        return "в файле проверок «" + a(0) + "» " + a(1);
    case Finding::ValidityDamaged:
        return "файл проверок «" + a(0) + "» повреждён: " + a(1);
    case Finding::ValidityStale:
        return "файл проверок «" + a(0) + "» устарел (счётчик изменений " + a(1) + ", у таблицы " + a(2) +
               "): Paradox его не применяет";
    case Finding::ValidityFieldsDiffer:
        return "поля в файле проверок «" + a(0) + "» не совпадают с полями таблицы";
    case Finding::LookupTableMissing:
        // The table is argument 1 and the field is argument 0, so the table name appears first in
        // the text.
        return "таблицы подстановки «" + a(1) + "» для поля «" + a(0) + "» нет в папке";
    case Finding::MasterTableMissing:
        return "главной таблицы «" + a(1) + "» ссылочной целостности «" + a(0) + "» нет в папке";
    case Finding::DependentTableMissing:
        return "зависимой таблицы «" + a(1) + "» ссылочной целостности «" + a(0) + "» нет в папке";
    case Finding::DependentRuleMissing:
        return "в файле проверок зависимой таблицы «" + a(1) + "» нет ссылочной целостности «" + a(0) + "»";
    case Finding::DependentRuleDiffers:
        return "ссылочная целостность «" + a(0) + "» от таблицы «" + a(1) + "»: здесь изменение ключа " + a(2) +
               ", в её файле проверок " + a(3);
    case Finding::MasterKeyMismatch:
        return "ссылочная целостность «" + a(0) + "» не совпадает с ключом главной таблицы «" + a(1) + "»";
    case Finding::RequiredBroken:
        return "поле «" + a(0) + "» обязательно, но пусто в записях: " + a(1) + " (" + a(2) + ")";
    case Finding::RangeBroken:
        return "значение поля «" + a(0) + "» вне допустимых границ в записях: " + a(1) + " (" + a(2) + ")";
    // The finding carries its whole text as argument 0.
    case Finding::Said:
        return a(0);
    }
    // This is reached only for a kind value that no case names; the result is then empty.
    return {};
}

// Gives the finding's text with an upper-case first letter and a closing full stop, for display on
// its own.
std::string findingSentence(const Finding &f)
{
    std::string s = findingText(f);
    // The first letter upper case (ASCII and the Cyrillic lower letters), a full stop at the end.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    else if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xD0 && static_cast<unsigned char>(s[1]) >= 0xB0 &&
             static_cast<unsigned char>(s[1]) <= 0xBF)
        s[1] = char(static_cast<unsigned char>(s[1]) - 0x20);
    else if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xD1 && static_cast<unsigned char>(s[1]) >= 0x80 &&
             static_cast<unsigned char>(s[1]) <= 0x8F) {
        // In UTF-8, the Cyrillic lower-case letters а–п are D0 B0–BF, and their capitals are D0
        // 90–9F, hence the 0x20 subtracted above. The letters р–я are D1 80–8F, and their capitals
        // sit in the D0 block at A0–AF. For example, "т" (D1 82) becomes D0 A2, which is "Т".
        s[0] = char(0xD0);
        s[1] = char(static_cast<unsigned char>(s[1]) + 0x20);
    }
    // A text that already ends with a dot, such as a Said text, gets no second one. An empty text
    // stays empty.
    if (!s.empty() && s.back() != '.')
        s += '.';
    return s;
}

// Gives an empty string when there are no findings. Otherwise the result is one line: "Файл
// «path»: " followed by each finding's text, separated by "; ". For example, two findings give
// "Файл «a.dbf»: X; Y".
std::string fileWarning(const std::string &path, const std::vector<Finding> &findings)
{
    std::string w;
    // The file prefix is added only while w is still empty, so it appears once, before the first
    // piece of text.
    for (const Finding &f : findings)
        w += (w.empty() ? "Файл «" + path + "»: " : "; ") + findingText(f);
    return w;
}

} // namespace tables
