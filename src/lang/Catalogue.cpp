#include "lang/Catalogue.h"

#include "lang/LangFile.h"

#include <array>
#include <string>

namespace vantrel::lang {

namespace {

constexpr std::string_view Msg = "Messages";

constexpr auto Entries = std::to_array<TCatalogueEntry>({
    {Msg, "Mes1", "Наблюдение-%d датчиков"},
    {Msg, "Mes2", "Ошибка датчика или сети"},
    {Msg, "Mes3", "Тревога макс."},
    {Msg, "Mes4", "Тревога мин."},
    {Msg, "Mes5", "Датчик"},
    {Msg, "Mes6", "Запуск программы"},
    {Msg, "Mes7", "Завершение программы"},
    {Msg, "Mes8", "Инициализация сети MicroLan"},
    {Msg, "Mes9", "Ошибка инициализации сети"},
    {Msg, "Mes10", "Повторить?"},
    {Msg, "Mes11", "Датчики отсутствуют!"},
    {Msg, "Mes12", "Системное время"},
    {Msg, "Mes13", "Индикатор чтения датчиков"},
    {Msg, "Mes14", "Датчиков %d"},
    {Msg, "Mes15", "Драйвер %s Порт %s  Датчиков-%d"},
    {Msg, "Mes16", "Драйвер %s Порт %s  Датчики неопределены"},
    {Msg, "Mes17", "Настройки изменены"},
    {Msg, "Mes18", "Тип адаптера:%s Порт:%s Кол-во датчиков:%d Время опроса:%2.2f"},
    {Msg, "Mes19", "Наблюдение остановлено"},
    {Msg, "Mes20", "Пауза в наблюдении"},
    {Msg, "Mes21", "График сохранен"},
    {Msg, "Mes22", "Выкл."},
    {Msg, "Mes23", "Макс.t %s Мин.t %s Сред.t %s"},
    {Msg, "Mes24", "По Фаренгейту"},
    {Msg, "Mes25", "По Кельвину"},
    {Msg, "Mes26", "По Цельсию"},
    {Msg, "Mes27", "Температура на "},
    {Msg, "Mes28", "График"},
    {Msg, "Mes29", "Температура"},
    {Msg, "Mes30", "Максимальное количество\r\nдатчиков на графике \r\nне более 15"},
    {Msg, "Mes31", "Время преобразования %s(µS) выходит из диапазона %d-%d(µS)"},
    {Msg, "Mes32", "Время интервала опроса %s(сек.) выходит из диапазона %2.2f-%2.2f(сек.)"},
    {Msg, "Mes33", "Макс. размер лог-файла от %dКб и более"},
    {Msg, "Mes34", "Добавлено датчиков"},
    {Msg, "Mes35", "Добавлено эл.ключей"},
    {Msg, "Mes36", "Найдено датчиков"},
    {Msg, "Mes37", "Температуры - %d\r\n\tЭл.ключей - %d"},
    {Msg, "Mes38", "Удален датчик"},
    {Msg, "Mes39", "Удален эл.ключ"},
    {Msg, "Mes40", "Удален порт"},
    {Msg, "Mes41", "Датчик с именем"},
    {Msg, "Mes42", "уже существует"},
    {Msg, "Mes43", "Введите другое имя!"},
    {Msg, "Mes44", "Изменено имя датчика"},
    {Msg, "Mes45", "Эл.ключ с именем"},
    {Msg, "Mes46", "Изменено имя эл.ключа"},
    {Msg, "Mes47", "Порт с именем"},
    {Msg, "Mes48", "Изменено имя порта"},
    {Msg, "Mes49", "Включен"},
    {Msg, "Mes50", "Выключен"},
    {Msg, "Mes51", "Ошибка"},
    {Msg, "Mes52", "Недоступно"},
    {Msg, "Mes53", "Изменения сохранены"},
    {Msg, "Mes54", "Макс. t %s%s вне пределов (%d%s .. %d%s)"},
    {Msg, "Mes55", "Мин. t %s%s вне пределов (%d%s .. %d%s)"},
    {Msg, "Mes56", "Нет"},
    {Msg, "Mes57", "Эл.ключ"},
    {Msg, "Mes58", "Порт"},
    {Msg, "Mes59", "Исп.ус-во %s Неверный бит \"%s\" (биты от 0 до 7)"},
    {Msg, "Mes60", "Данный адрес: $%s принадлежит порту:%s"},
    {Msg, "Mes61", "Начат просмотр лог-файла"},
    {Msg, "Mes62", "Завершен просмотр лог-файла"},
    {Msg, "Mes63", "неявляется лог-файлом или поврежден"},
    {Msg, "Mes64", "Создан:%s Открыт:%s Кол-во записей-%d"},
    {Msg, "Mes65", "Открыт пользовательский лог-файл"},
    {Msg, "Mes66", "Превышение размера лог-файла"},
    {Msg, "Mes67", "Создан лог-архив"},
    {Msg, "Mes68", "Изменен фильтр лог-файла"},
    {Msg, "Mes69", "Начато наблюдение"},
    // Dates: the month names, January first, separated by commas.
    {Msg, "LongMonthNames",
     "Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,Сентябрь,Октябрь,Ноябрь,Декабрь"},
    // The language of Qt's own dialogs (file, print, colour): the code of its translation.
    {Msg, "Locale", "ru"},
    {"TManagerForm", "TempText", "Температуры"},
    {"TManagerForm", "SwitchText", "Эл.ключи"},
    {"TManagerForm", "PortText", "Порты"},
    {"TManagerForm", "NameTooLong", "Имя не может быть длиннее %d знаков"},
    {"TManagerForm", "NameCharacters",
     "Имя содержит знаки, которые не сохраняются в списке (кодировка Windows-1251)"},
    {"TManagerForm", "BusText", "Шина 1-Wire"},
    {"TManagerForm", "HealthTab", "Состояние"},
    {"TManagerForm", "HealthReads", "Чтений"},
    {"TManagerForm", "HealthGood", "Удачных"},
    {"TManagerForm", "HealthCrc", "Ошибок CRC"},
    {"TManagerForm", "HealthRetries", "Повторных чтений"},
    {"TManagerForm", "HealthAbsent", "Без ответа"},
    {"TManagerForm", "HealthPowerOn", "Значений включения (85 °C)"},
    {"TManagerForm", "HealthLastGood", "Последнее удачное"},
    {"TManagerForm", "HealthHour", "Сбоев за час"},
    {"TManagerForm", "HealthNever", "никогда"},
    {"TManagerForm", "HealthAgo", "%s назад"},
    {"TManagerForm", "HealthOf", "%d из %d"},
    {"TManagerForm", "HealthCycles", "Циклов"},
    {"TManagerForm", "HealthShorts", "Замыканий шины"},
    {"TManagerForm", "HealthPresence", "Нет импульса присутствия"},
    {"TManagerForm", "HealthAdapter", "Ошибок адаптера"},
    {"TManagerForm", "HealthResyncs", "Пересинхронизаций адаптера"},
    {"TManagerForm", "HealthCycleTime", "Время цикла"},
    {"TManagerForm", "HealthConversion", "Ожидание преобразования"},
    {"TManagerForm", "HealthMs", "%d мс"},
    {"TManagerForm", "HealthReset", "Сбросить счётчики"},
    {"TManagerForm", "HealthResetAsk", "Начать счёт заново для всех датчиков и шины?"},
    {"TManagerForm", "ReplaceChoose", "Новый датчик на место %s:"},
    {"TManagerForm", "ReplaceNone",
     "Новых датчиков на шине не найдено: подключите новый датчик и повторите"},
    {"TManagerForm", "ReplaceSearchFailed", "Поиск датчиков на шине не удался"},
    {"TMainForm", "LogOpt.Caption", "Лог-файл"},
    {"TMainForm", "HealthHint",
     "Чтений %d, удачных %d, ошибок CRC %d, повторов %d, без ответа %d, значений включения %d; "
     "сбоев за час %s"},
    {"TManagerForm", "SearchText", "Поиск датчиков..."},
    {"TManagerForm", "DescDS1820",
     "DS1820/DS18S20 (семейство 10): цифровой термометр 1-Wire, 9 бит с регистрами счёта"},
    {"TManagerForm", "DescDS18B20",
     "DS18B20 (семейство 28): цифровой термометр 1-Wire, от 9 до 12 бит"},
    {"TManagerForm", "DescDS2405", "DS2405 (семейство 05): адресуемый ключ"},
    {"TManagerForm", "DescUnknown", "Неизвестное устройство (семейство %s)"},
    {"TManagerForm", "DescParallelPort", "Параллельный порт"},
    {"TManagerForm", "DescUserPort", "Порт ввода-вывода пользователя"},
    {"TManagerForm", "SearchCancel", "Отмена"},
    {"TManagerForm", "SensorChanged", "Изменены параметры датчика"},
    {"TMainForm", "HelpNotFound", "Справка не найдена: %s"},
    {"TMainForm", "SaveFailed", "Не удалось сохранить файл %s"},
    {"TMainForm", "PdfTitle", "Принтер не найден: сохранить график в PDF"},
    {"TMainForm", "PrintFailed", "Не удалось напечатать на %s"},
    {"TMainForm", "AboutText",
     "<h3>Vantrel</h3><p>Версия %s</p><p>Наблюдение за цифровыми термометрами 1-Wire.</p>"
     "<p>© Vantrel team</p><p>Система: %s<br>Физическая память: %s МБ</p>"},
    {"TMainForm", "DiagnoseBtn", "Диагностика"},
    {"TMainForm", "ChartEmpty",
     "Ни один датчик не выведен на график.\r\nОтметьте датчики в окне «Настройка», страница "
     "«График»."},
    {"TMainForm", "HealthWarning", "Не удалось %s чтений за последний час (порог %d%%)"},
    {"TLogObjForm", "FilterItem.Caption", "Фильтр"},
    {"TLogObjForm", "OpenTitle", "Открыть"},
    {"TLogObjForm", "OpenFilter",
     "Все поддерживаемые форматы (*.a* *.log);;Лог-файлы (*.log);;Лог-архивы (*.a*);;Все файлы "
     "(*)"},
    {"TLogObjForm", "ExportTitle", "Экспорт"},
    {"TLogObjForm", "TextFiles", "Текст (*.txt)"},
    {"TLogObjForm", "NothingToExport", "В лог-файле нет записей: экспортировать нечего"},
    {"TLogObjForm", "ExportDate", "Дата"},
    {"TLogObjForm", "ExportTime", "Время"},
    {"TLogObjForm", "ExportName", "Имя"},
    {"TLogObjForm", "ExportID", "ID"},
    {"TLogObjForm", "ExportData", "Температура"},
    {"TLogObjForm", "ExportAlarm", "Тревога"},
    {"TLogObjForm", "ExportTitleText", "VANTREL1.1 (лог-файл)"},
    {"TLogObjForm", "ExportCount", "Кол-во измерений - %d"},
    {"TLogObjForm", "ExportLimits", "Макс. %s | Мин. %s"},
    {"TLogObjForm", "ExportFrom", "С"},
    {"TLogObjForm", "ExportTo", "по"},
    {"TLogObjForm", "ExportTop", "Начало"},
    {"TLogObjForm", "Skipped", "Конец файла не прочитан: пропущено байт: %d"},
    {"Errors", "E1", "Порт не инициализирован"},
    {"Errors", "E2", "Общая ошибка"},
    {"Errors", "E3", "Функция не поддерживается"},
    {"Errors", "E200", "Сеанс недействителен"},
    {"Errors", "E201", "Драйвер адаптера не найден"},
    {"Errors", "E250", "Порт недоступен"},
    {"Errors", "E310", "Сеть 1-Wire не обнаружена"},
    {"Errors", "E400", "Замыкание в сети 1-Wire"},
    {"Errors", "E440", "Обрыв термопары"},
    {"Errors", "E441", "Замыкание термопары на GND"},
    {"Errors", "E442", "Замыкание термопары на VDD"},
    {"TLogFilterForm", "SaveFailed", "Не удалось сохранить настройки фильтра в %s"},
    {"TOptionForm", "MqttPortError", "Порт брокера %s выходит из диапазона %d-%d"},
    {"TOptionForm", "MetricsListenError",
     "Адрес метрик \"%s\" должен иметь вид АДРЕС:ПОРТ, например 127.0.0.1:9671"},
});

} // namespace

std::span<const TCatalogueEntry> Catalogue() {
    return Entries;
}

std::string_view BuiltinMessage(TMes Id) {
    return Entries[static_cast<size_t>(Id) - 1].Text;
}

std::string_view BuiltinText(std::string_view Section, std::string_view Key) {
    for (const auto& E : Entries)
        if (E.Section == Section && E.Key == Key)
            return E.Text;
    return {};
}

std::string TTranslator::Message(TMes Id) const {
    return Translate("Messages", "Mes" + std::to_string(static_cast<int>(Id)), BuiltinMessage(Id));
}

} // namespace vantrel::lang
