<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>BrushPresentation</name>
    <message>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Защитить</source>
        <translation>Protect</translation>
    </message>
    <message>
        <source>Ластик</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>%1 px</source>
        <translation>%1 px</translation>
    </message>
</context>
<context>
    <name>WhatsNewCard</name>
    <message>
        <source>«Авто» больше не включает «Объём лица», «Чистку фона» и «Складки одежды» — их можно включить вручную</source>
        <translation>“Auto” no longer turns on “Face volume”, “Backdrop cleanup” and “Fabric creases” — you can turn them on yourself</translation>
    </message>
    <message>
        <source>Одиночные родинки остаются на месте, а не убираются как пигмент</source>
        <translation>Single moles stay in place instead of being removed as pigment</translation>
    </message>
    <message>
        <source>«Тон кожи» на «Пульте» не усиливается сверх полной силы</source>
        <translation>“Skin tone” on the desk no longer goes beyond full strength</translation>
    </message>
    <message>
        <source>Идущий пакет держит настройки, пресеты и вкус, с которыми его запустили</source>
        <translation>A running batch keeps the settings, presets and taste it was started with</translation>
    </message>
    <message>
        <source>Раздел «Цвет и лук»: шесть встроенных луков и ваши LUT .cube, сила до 200%, кожа под защитой</source>
        <translation>“Colour and look” section: six built-in looks and your own .cube LUTs, strength up to 200%, skin protected</translation>
    </message>
</context>
<context>
    <name>zr::app::AboutDialog</name>
    <message>
        <source>О программе Zorvika Davurod AI</source>
        <translation>About Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Zorvika Davurod AI</source>
        <translation>Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Версия %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>ИИ-ретушь портретов на процессоре</source>
        <translation>AI portrait retouching on the processor</translation>
    </message>
</context>
<context>
    <name>zr::app::AppCommands</name>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Добавить фото…</source>
        <translation>Add Photos…</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Экспорт…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Показать в файловом менеджере</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>Закрыть окно</source>
        <translation>Close Window</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Отменить правку</source>
        <translation>Undo Edit</translation>
    </message>
    <message>
        <source>Повторить правку</source>
        <translation>Redo Edit</translation>
    </message>
    <message>
        <source>Настройки…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Ретушь</source>
        <translation>Retouch</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Пресеты</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Новые фото открывать с</source>
        <translation>Open New Photos With</translation>
    </message>
    <message>
        <source>Сохранить настройки как пресет…</source>
        <translation>Save Settings as Preset…</translation>
    </message>
    <message>
        <source>Использовать эти настройки для новых фото…</source>
        <translation>Use These Settings for New Photos…</translation>
    </message>
    <message>
        <source>Скопировать настройки</source>
        <translation>Copy Settings</translation>
    </message>
    <message>
        <source>Вставить настройки</source>
        <translation>Paste Settings</translation>
    </message>
    <message>
        <source>Синхронизировать настройки…</source>
        <translation>Sync Settings…</translation>
    </message>
    <message>
        <source>Сбросить настройки…</source>
        <translation>Reset Settings…</translation>
    </message>
    <message>
        <source>Обработать все фото…</source>
        <translation>Process All Photos…</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Вписать в окно</source>
        <translation>Fit in Window</translation>
    </message>
    <message>
        <source>Масштаб 100%</source>
        <translation>Actual Size (100%)</translation>
    </message>
    <message>
        <source>Увеличить</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Уменьшить</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Следующее фото</source>
        <translation>Next Photo</translation>
    </message>
    <message>
        <source>Предыдущее фото</source>
        <translation>Previous Photo</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Отправить отзыв или сообщить об ошибке…</source>
        <translation>Send Feedback or Report a Bug…</translation>
    </message>
    <message>
        <source>Сообщить о проблеме…</source>
        <translation>Report a Problem…</translation>
    </message>
    <message>
        <source>Написать в Telegram…</source>
        <translation>Message Us on Telegram…</translation>
    </message>
    <message>
        <source>Проверить обновления…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>О программе Zorvika Davurod AI</source>
        <translation>About Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Убрать шторку «до/после»</source>
        <translation>Hide Before/After Split</translation>
    </message>
    <message>
        <source>Шторка «до/после»</source>
        <translation>Before/After Split</translation>
    </message>
    <message>
        <source>Показать результат</source>
        <translation>Show Result</translation>
    </message>
    <message>
        <source>Показать оригинал</source>
        <translation>Show Original</translation>
    </message>
    <message>
        <source>Скрыть карту решений ИИ</source>
        <translation>Hide AI Decision Map</translation>
    </message>
    <message>
        <source>Показать карту решений ИИ</source>
        <translation>Show AI Decision Map</translation>
    </message>
    <message>
        <source>Авто — подбор под каждое фото</source>
        <translation>Auto — tuned to each photo</translation>
    </message>
    <message>
        <source>Импортировать пресеты…</source>
        <translation>Import Presets…</translation>
    </message>
    <message>
        <source>Не удалось открыть чат поддержки</source>
        <translation>Couldn’t open the support chat</translation>
    </message>
</context>
<context>
    <name>zr::app::DropOverlay</name>
    <message>
        <source>Отпустите, чтобы добавить в пакет</source>
        <translation>Drop to add to the batch</translation>
    </message>
    <message>
        <source>Отпустите, чтобы открыть</source>
        <translation>Drop to open</translation>
    </message>
    <message>
        <source>Фото, папки и RAW — всё сразу</source>
        <translation>Photos, folders and RAW — all at once</translation>
    </message>
</context>
<context>
    <name>zr::app::GeneralSettings</name>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>As in the system</translation>
    </message>
    <message>
        <source>Язык сменится после перезапуска</source>
        <translation>The language changes after a restart</translation>
    </message>
    <message>
        <source>Перезапустить</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Фон вокруг фото</source>
        <translation>Background around the photo</translation>
    </message>
    <message>
        <source>Нейтральный серый не искажает восприятие цвета кожи</source>
        <translation>Neutral grey does not distort how skin colour is seen</translation>
    </message>
    <message>
        <source>Новые фото открывать с</source>
        <translation>Open new photos with</translation>
    </message>
    <message>
        <source>Каждое новое фото сразу получит этот пресет. «Авто» подбирает настройки под каждый снимок отдельно</source>
        <translation>Every new photo gets this preset at once. “Auto” picks the settings for each shot separately</translation>
    </message>
    <message>
        <source>Процессор</source>
        <translation>Processor</translation>
    </message>
</context>
<context>
    <name>zr::app::HeaderBar</name>
    <message>
        <source>Настройки (Ctrl+,)</source>
        <translation>Settings (Ctrl+,)</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Точечная кисть (B)</source>
        <translation>Spot brush (B)</translation>
    </message>
    <message>
        <source>Шторка «до/после» (Y)</source>
        <translation>Before/after split (Y)</translation>
    </message>
    <message>
        <source>Оригинал (удерживайте пробел)</source>
        <translation>Original (hold Space)</translation>
    </message>
    <message>
        <source>Карта решений ИИ — что убрано и что оставлено (O)</source>
        <translation>AI decision map — what was removed and what was kept (O)</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Добавить фото или папку (Ctrl+O)</source>
        <translation>Add photos or a folder (Ctrl+O)</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Сохранить результат (Ctrl+S)</source>
        <translation>Save the result (Ctrl+S)</translation>
    </message>
    <message>
        <source>Отправить отзыв или сообщить об ошибке</source>
        <translation>Send feedback or report a problem</translation>
    </message>
    <message>
        <source>Редактор</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Пакет · %1</source>
        <translation>Batch · %1</translation>
    </message>
    <message>
        <source>Пакет</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>Готово — в %1</source>
        <translation>Done — back to %1</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>zr::app::MainWindow</name>
    <message>
        <source>Zorvika Davurod AI</source>
        <translation>Zorvika Davurod AI</translation>
    </message>
</context>
<context>
    <name>zr::app::MessageBoxQuitQuestion</name>
    <message>
        <source>Идёт пакетная обработка</source>
        <translation>Batch processing is running</translation>
    </message>
    <message>
        <source>Если выйти сейчас, оставшиеся фото не будут обработаны. Уже готовые сохранятся.</source>
        <translation>If you quit now, the remaining photos will not be processed. Those already done are kept.</translation>
    </message>
    <message>
        <source>Продолжить обработку</source>
        <translation>Keep Processing</translation>
    </message>
    <message>
        <source>Остановить и выйти</source>
        <translation>Stop and Quit</translation>
    </message>
</context>
<context>
    <name>zr::app::PluginSettings</name>
    <message>
        <source>Переустановить</source>
        <translation>Reinstall</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Install</translation>
    </message>
</context>
<context>
    <name>zr::app::PresetSettings</name>
    <message>
        <source>Новые фото открывать с</source>
        <translation>Open new photos with</translation>
    </message>
    <message>
        <source>Мои пресеты</source>
        <translation>My presets</translation>
    </message>
    <message>
        <source>Импортировать…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>Показать папку в файловом менеджере</source>
        <translation>Show the folder in the file manager</translation>
    </message>
    <message>
        <source>Пока пусто. Настройте фото в редакторе и нажмите «Сохранить мои настройки» — пресет появится здесь</source>
        <translation>Nothing here yet. Adjust a photo in the editor and press “Save my settings” — the preset appears here</translation>
    </message>
    <message>
        <source>Удалить пресет «%1»?</source>
        <translation>Delete the preset “%1”?</translation>
    </message>
    <message>
        <source>Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся</source>
        <translation>This cannot be undone. Photos it has already been applied to stay as they are</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>zr::app::SettingsWindow</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Основные</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Пресеты</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Плагины</source>
        <translation>Plug-ins</translation>
    </message>
    <message>
        <source>Обновления</source>
        <translation>Updates</translation>
    </message>
</context>
<context>
    <name>zr::app::SyncSheet</name>
    <message>
        <source>Синхронизировать настройки</source>
        <translation>Sync settings</translation>
    </message>
    <message>
        <source>С фото «%1» на другие фото съёмки</source>
        <translation>From “%1” to the other photos of the shoot</translation>
    </message>
    <message>
        <source>Все фото · %1</source>
        <translation>All photos · %1</translation>
    </message>
    <message>
        <source>Без своих правок · %1</source>
        <translation>Without own edits · %1</translation>
    </message>
    <message>
        <source>Пульт и общая сила</source>
        <translation>Desk and overall strength</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Лук</source>
        <translation>Look</translation>
    </message>
    <message>
        <source>Точки кисти не переносятся: у каждого фото они свои. Фото, которые ещё не открывались, получат «Авто», а поверх — выбранные инструменты</source>
        <translation>Brush spots are not passed on: each photo keeps its own. Photos not opened yet get “Auto”, with the chosen tools on top</translation>
    </message>
    <message>
        <source>Выбрать всё</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Снять всё</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Профессиональная пудра</source>
        <translation>Pro powder</translation>
    </message>
    <message>
        <source>всё по 100%</source>
        <translation>all at 100%</translation>
    </message>
    <message>
        <source>общая %1 · кожа %2 · глаза %3 · форма %4</source>
        <translation>overall %1 · skin %2 · eyes %3 · shape %4</translation>
    </message>
    <message>
        <source>выкл.</source>
        <translation>off</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>ни одного</source>
        <translation>none</translation>
    </message>
    <message>
        <source>все</source>
        <translation>all</translation>
    </message>
    <message>
        <source>Синхронизировать · %1</source>
        <translation>Sync · %1</translation>
    </message>
</context>
<context>
    <name>zr::app::UpdateSettings</name>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Zorvika Davurod AI %1 (%2)</source>
        <translation>Zorvika Davurod AI %1 (%2)</translation>
    </message>
    <message>
        <source>Программа сама проверяет обновления каждые полчаса и сообщает о новой версии в верхней панели</source>
        <translation>The application checks for updates every half hour and tells you about a new version in the top bar</translation>
    </message>
    <message>
        <source>Проверить обновления</source>
        <translation>Check for updates</translation>
    </message>
</context>
<context>
    <name>zr::app::detail::PresetSettingsRow</name>
    <message>
        <source>Используется для новых фото</source>
        <translation>Used for new photos</translation>
    </message>
    <message>
        <source>Действия с пресетом</source>
        <translation>Preset actions</translation>
    </message>
    <message>
        <source>Переименовать…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Дублировать</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Использовать для новых фото</source>
        <translation>Use for new photos</translation>
    </message>
    <message>
        <source>Экспортировать…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Удалить…</source>
        <translation>Delete…</translation>
    </message>
</context>
<context>
    <name>zr::desktop</name>
    <message>
        <source>Прошлую работу не удалось прочитать, она сохранена как «%@»</source>
        <translation>The previous work could not be read; it was kept as “%@”</translation>
    </message>
    <message>
        <source>Настройки не удалось прочитать, они сброшены; прежний файл сохранён как «%@»</source>
        <translation>The settings could not be read and were reset; the old file was kept as “%@”</translation>
    </message>
    <message>
        <source>Готово: %lld из %lld. RAW, PSD и WebP сохранены рядом копией TIFF: %lld</source>
        <translation>Done: %lld of %lld. RAW, PSD and WebP saved alongside as TIFF copies: %lld</translation>
    </message>
    <message>
        <source>Готово: %lld из %lld</source>
        <translation>Done: %lld of %lld</translation>
    </message>
    <message>
        <source>Без метаданных: %lld</source>
        <translation>Without metadata: %lld</translation>
    </message>
    <message>
        <source>Пакет готов, есть ошибки</source>
        <translation>Batch finished with errors</translation>
    </message>
    <message>
        <source>Пакет готов</source>
        <translation>Batch finished</translation>
    </message>
    <message>
        <source>за %@</source>
        <translation>in %@</translation>
    </message>
    <message>
        <source>не удалось: %lld</source>
        <translation>failed: %lld</translation>
    </message>
    <message>
        <source>Обработка · потоков %lld</source>
        <translation>Processing · threads: %lld</translation>
    </message>
    <message>
        <source>Готов к запуску</source>
        <translation>Ready to start</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Завершено</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>Остановлено</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>%lld из %lld</source>
        <translation>%lld of %lld</translation>
    </message>
    <message>
        <source>осталось ≈ %@</source>
        <translation>≈ %@ left</translation>
    </message>
    <message>
        <source>Свои настройки</source>
        <translation>Own settings</translation>
    </message>
    <message>
        <source>Ожидает</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>В очереди</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>Готово — копия «%@»</source>
        <translation>Done — copy “%@”</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Пропущено — уже есть</source>
        <translation>Skipped — already exists</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Папка для готовых фото</source>
        <translation>Folder for finished photos</translation>
    </message>
    <message>
        <source>Не удалось определить, куда сохранить</source>
        <translation>Couldn’t work out where to save</translation>
    </message>
    <message>
        <source>Обработка изображений недоступна на этом компьютере</source>
        <translation>Image processing isn’t available on this computer</translation>
    </message>
    <message>
        <source>Файл «%@» больше 900 КБ — уменьшите его или отправьте ссылку в тексте</source>
        <translation>File “%@” is larger than 900 KB — make it smaller or put a link in your message</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл «%@»</source>
        <translation>Couldn’t read file “%@”</translation>
    </message>
    <message>
        <source>Можно приложить не больше 6 файлов</source>
        <translation>You can attach up to 6 files</translation>
    </message>
    <message>
        <source>Отзыв сохранён и отправится сам, когда появится связь</source>
        <translation>Your feedback is saved and will be sent automatically once you’re back online</translation>
    </message>
    <message>
        <source>Отзыв больше не будет отправляться сам. Нажмите «Повторить» или сохраните его в файл</source>
        <translation>Your feedback will no longer be sent automatically. Click “Try again” or save it to a file</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл</source>
        <translation>Couldn’t save the file</translation>
    </message>
    <message>
        <source>Сервер временно недоступен. Повторите позже</source>
        <translation>The server is temporarily unavailable. Try again later</translation>
    </message>
    <message>
        <source>Нет связи с сервером Zorvika. Проверьте интернет и повторите</source>
        <translation>Can’t reach the Zorvika server. Check your internet connection and try again</translation>
    </message>
    <message>
        <source>Слишком много отзывов за последнее время. Повторите позже</source>
        <translation>Too much feedback has been sent recently. Try again later</translation>
    </message>
    <message>
        <source>Файл не загрузился целиком. Повторите отправку</source>
        <translation>The file didn’t upload completely. Try sending it again</translation>
    </message>
    <message>
        <source>Сервер отклонил отзыв</source>
        <translation>The server declined the feedback</translation>
    </message>
    <message>
        <source>Остались прыщи или пятна</source>
        <translation>Spots or blemishes left</translation>
    </message>
    <message>
        <source>Мыло / пластик</source>
        <translation>Over-smoothed / plastic</translation>
    </message>
    <message>
        <source>Цвет кожи</source>
        <translation>Skin colour</translation>
    </message>
    <message>
        <source>Задело родинки или веснушки</source>
        <translation>Moles or freckles affected</translation>
    </message>
    <message>
        <source>Глаза / губы / волосы</source>
        <translation>Eyes / lips / hair</translation>
    </message>
    <message>
        <source>Медленно</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>Ошибка или вылет</source>
        <translation>Error or crash</translation>
    </message>
    <message>
        <source>Неудобно</source>
        <translation>Awkward to use</translation>
    </message>
    <message>
        <source>Всё отлично</source>
        <translation>All good</translation>
    </message>
    <message>
        <source>Здравствуйте! У меня проблема в Zorvika Davurod AI.</source>
        <translation>Hello! I have a problem with Zorvika Davurod AI.</translation>
    </message>
    <message>
        <source>Что случилось:</source>
        <translation>What happened:</translation>
    </message>
    <message>
        <source>Фото: %lld×%lld · %@ · лиц: %lld · всего фото: %lld</source>
        <translation>Photo: %lld×%lld · %@ · faces: %lld · photos in total: %lld</translation>
    </message>
    <message>
        <source>Авто — под каждое фото</source>
        <translation>Auto — fitted to each photo</translation>
    </message>
    <message>
        <source>Слишком много попыток. Повторите через минуту</source>
        <translation>Too many attempts. Try again in a minute</translation>
    </message>
    <message>
        <source>плагин</source>
        <translation>plug-in</translation>
    </message>
    <message>
        <source>%@ больше не ждёт это фото</source>
        <translation>%@ is no longer waiting for this photo</translation>
    </message>
    <message>
        <source>Обновления этой сборки приходят с системой: новые версии ставит её менеджер пакетов</source>
        <translation>This build is updated with the system: its package manager installs new versions</translation>
    </message>
    <message>
        <source>Модуль обновлений не запустился. Перезапустите Zorvika Davurod AI</source>
        <translation>The updater didn’t start. Restart Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Сервер обновлений не ответил. Проверьте интернет и повторите</source>
        <translation>The update server didn’t respond. Check your internet connection and try again</translation>
    </message>
    <message>
        <source>Для новой версии нужна более новая версия Linux</source>
        <translation>The new version requires a newer version of Linux</translation>
    </message>
    <message>
        <source>Новая версия не поддерживает этот компьютер</source>
        <translation>The new version doesn’t support this computer</translation>
    </message>
    <message>
        <source>Zorvika Davurod AI %@ — это последняя версия</source>
        <translation>Zorvika Davurod AI %@ is the latest version</translation>
    </message>
    <message>
        <source>Нет связи с сервером обновлений. Проверьте интернет и повторите</source>
        <translation>Can’t reach the update server. Check your internet connection and try again</translation>
    </message>
    <message>
        <source>Не удалось скачать обновление. Проверьте интернет и повторите</source>
        <translation>Couldn’t download the update. Check your internet connection and try again</translation>
    </message>
    <message>
        <source>Сервер обновлений ответил с ошибкой. Повторите чуть позже</source>
        <translation>The update server returned an error. Try again a little later</translation>
    </message>
    <message>
        <source>Обновление не прошло проверку подписи — установка отменена</source>
        <translation>The update failed the signature check — installation cancelled</translation>
    </message>
    <message>
        <source>Не удалось установить обновление. Повторите или скачайте установщик с сайта</source>
        <translation>Couldn’t install the update. Try again or download the installer from the website</translation>
    </message>
    <message>
        <source>Установка отменена</source>
        <translation>Installation cancelled</translation>
    </message>
    <message>
        <source>В выбранном нет поддерживаемых фото</source>
        <translation>The selection contains no supported photos</translation>
    </message>
    <message>
        <source>Добавлено фото: %lld</source>
        <translation>Photos added: %lld</translation>
    </message>
    <message>
        <source>Список слишком длинный, не открыто: %lld (%@)</source>
        <translation>The list is too long; not opened: %lld (%@)</translation>
    </message>
    <message>
        <source>Настройки скопированы · Ctrl+Shift+V вставит их на другое фото</source>
        <translation>Settings copied · Ctrl+Shift+V pastes them onto another photo</translation>
    </message>
    <message>
        <source>Настройки вставлены</source>
        <translation>Settings pasted</translation>
    </message>
    <message>
        <source>Настройки применены к фото без своих правок: %lld</source>
        <translation>Settings applied to photos without their own edits: %lld</translation>
    </message>
    <message>
        <source>Настройки применены ко всем фото</source>
        <translation>Settings applied to all photos</translation>
    </message>
    <message>
        <source>Настройки синхронизированы: фото %lld</source>
        <translation>Settings synced to photos: %lld</translation>
    </message>
    <message>
        <source>Новые фото будут открываться с «%@»</source>
        <translation>New photos will open with “%@”</translation>
    </message>
    <message>
        <source>Мой стиль</source>
        <translation>My style</translation>
    </message>
    <message>
        <source>%@ — моя версия</source>
        <translation>%@ — my version</translation>
    </message>
    <message>
        <source>Мои настройки</source>
        <translation>My settings</translation>
    </message>
    <message>
        <source>Не удалось сохранить пресет</source>
        <translation>Couldn’t save the preset</translation>
    </message>
    <message>
        <source>Пресет «%@» сохранён — новые фото откроются с ним</source>
        <translation>Preset “%@” saved — new photos will open with it</translation>
    </message>
    <message>
        <source>Пресет «%@» сохранён</source>
        <translation>Preset “%@” saved</translation>
    </message>
    <message>
        <source>Не удалось обновить пресет</source>
        <translation>Couldn’t update the preset</translation>
    </message>
    <message>
        <source>Пресет «%@» обновлён</source>
        <translation>Preset “%@” updated</translation>
    </message>
    <message>
        <source>Не удалось переименовать пресет</source>
        <translation>Couldn’t rename the preset</translation>
    </message>
    <message>
        <source>%@ копия</source>
        <translation>%@ copy</translation>
    </message>
    <message>
        <source>Не удалось создать копию пресета</source>
        <translation>Couldn’t duplicate the preset</translation>
    </message>
    <message>
        <source>Создан пресет «%@»</source>
        <translation>Preset “%@” created</translation>
    </message>
    <message>
        <source>Не удалось удалить пресет</source>
        <translation>Couldn’t delete the preset</translation>
    </message>
    <message>
        <source>Пресет «%@» удалён</source>
        <translation>Preset “%@” deleted</translation>
    </message>
    <message>
        <source>Экспорт пресета</source>
        <translation>Export preset</translation>
    </message>
    <message>
        <source>Не удалось экспортировать пресет</source>
        <translation>Couldn’t export the preset</translation>
    </message>
    <message>
        <source>Пресет сохранён в файл «%@»</source>
        <translation>Preset saved to file “%@”</translation>
    </message>
    <message>
        <source>Подбирает настройки под каждое фото</source>
        <translation>Picks settings for each photo</translation>
    </message>
    <message>
        <source>Золотая середина на каждый день</source>
        <translation>The happy medium for every day</translation>
    </message>
    <message>
        <source>Минимум вмешательства, для репортажа</source>
        <translation>Minimal retouching, for reportage</translation>
    </message>
    <message>
        <source>Безупречная кожа и яркий взгляд</source>
        <translation>Flawless skin and bright eyes</translation>
    </message>
    <message>
        <source>Фактура и характер, без блеска</source>
        <translation>Texture and character, without shine</translation>
    </message>
    <message>
        <source>Нежная кожа и гладкое платье</source>
        <translation>Soft skin and a smooth dress</translation>
    </message>
    <message>
        <source>Чистый фон, объём и ровная одежда</source>
        <translation>Clean backdrop, volume and smooth clothing</translation>
    </message>
    <message>
        <source>Глаза, зубы и фон остаются как есть</source>
        <translation>Eyes, teeth and backdrop stay as they are</translation>
    </message>
    <message>
        <source>Естественный</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>Деликатный</source>
        <translation>Subtle</translation>
    </message>
    <message>
        <source>Бьюти</source>
        <translation>Beauty</translation>
    </message>
    <message>
        <source>Мужской</source>
        <translation>Men’s</translation>
    </message>
    <message>
        <source>Свадьба</source>
        <translation>Wedding</translation>
    </message>
    <message>
        <source>Студия</source>
        <translation>Studio</translation>
    </message>
    <message>
        <source>Только кожа</source>
        <translation>Skin only</translation>
    </message>
    <message>
        <source>Импортировать</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Экспортировать</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Добавить фото</source>
        <translation>Add Photos</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Экспорт фото</source>
        <translation>Export Photo</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source> · лиц: %lld</source>
        <translation> · faces: %lld</translation>
    </message>
    <message>
        <source> · лица не найдены</source>
        <translation> · no faces found</translation>
    </message>
    <message>
        <source>Photoshop не найден в папке «Программы»</source>
        <translation>Photoshop wasn’t found in Applications</translation>
    </message>
    <message>
        <source>Панель: «Плагины → Zorvika Davurod AI»</source>
        <translation>Panel: “Plugins → Zorvika Davurod AI”</translation>
    </message>
    <message>
        <source>Панель не установлена</source>
        <translation>Panel not installed</translation>
    </message>
    <message>
        <source>сценарии не установлены</source>
        <translation>scripts not installed</translation>
    </message>
    <message>
        <source>«Файл → Дополнения плагина → Zorvika Davurod AI» и шаг экспорта</source>
        <translation>“File → Plug-in Extras → Zorvika Davurod AI” and an export step</translation>
    </message>
    <message>
        <source>Плагин не установлен</source>
        <translation>Plug-in not installed</translation>
    </message>
    <message>
        <source>Lightroom Classic не найден</source>
        <translation>Lightroom Classic wasn’t found</translation>
    </message>
    <message>
        <source>Плагин не нужен: «Изображение → Редактировать с помощью → Zorvika Davurod AI», затем «Готово — в Capture One» вернёт фото</source>
        <translation>No plug-in needed: “Image → Edit With → Zorvika Davurod AI”, then “Done — back to Capture One” returns the photo</translation>
    </message>
    <message>
        <source>сценарии: «Файл → Сценарии» (%lld из %lld)</source>
        <translation>scripts: “File → Scripts” (%lld of %lld)</translation>
    </message>
    <message>
        <source>Чистый цвет</source>
        <translation>Clean Colour</translation>
    </message>
    <message>
        <source>Воздушная пастель</source>
        <translation>Airy Pastel</translation>
    </message>
    <message>
        <source>Тёплый портрет</source>
        <translation>Warm Portrait</translation>
    </message>
    <message>
        <source>Мятная пастель</source>
        <translation>Mint Pastel</translation>
    </message>
    <message>
        <source>Матовый муд</source>
        <translation>Moody Matte</translation>
    </message>
    <message>
        <source>Редакционный Ч/Б</source>
        <translation>Editorial B&amp;W</translation>
    </message>
    <message>
        <source>Пресет «%@» добавлен в «Мои пресеты»</source>
        <translation>Preset “%@” added to “My presets”</translation>
    </message>
    <message>
        <source>Добавлено пресетов: %lld. Не удалось прочитать: %lld</source>
        <translation>Presets added: %lld. Couldn’t read: %lld</translation>
    </message>
    <message>
        <source>Добавлено пресетов: %lld</source>
        <translation>Presets added: %lld</translation>
    </message>
    <message>
        <source>Не удалось прочитать пресет «%@»</source>
        <translation>Couldn’t read the preset “%@”</translation>
    </message>
    <message>
        <source>Не удалось прочитать пресеты: %lld</source>
        <translation>Couldn’t read presets: %lld</translation>
    </message>
    <message>
        <source>Пресет «%@» уже добавлен</source>
        <translation>Preset “%@” is already added</translation>
    </message>
    <message>
        <source>Эти пресеты уже добавлены</source>
        <translation>These presets are already added</translation>
    </message>
    <message>
        <source>Сохранено без метаданных: %@</source>
        <translation>Saved without metadata: %@</translation>
    </message>
    <message>
        <source>Сохранено: %@</source>
        <translation>Saved: %@</translation>
    </message>
    <message>
        <source>Получаем фото из перетаскивания…</source>
        <translation>Receiving the dropped photos…</translation>
    </message>
    <message>
        <source>Попробуйте открыть фото ещё раз. Если не поможет — перезапустите Zorvika Davurod AI</source>
        <translation>Try opening the photo again. If that doesn’t help, restart Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Обработка изображений недоступна</source>
        <translation>Image processing is unavailable</translation>
    </message>
    <message>
        <source>Файл повреждён или это не фото</source>
        <translation>The file is damaged or isn’t a photo</translation>
    </message>
    <message>
        <source>Проверьте, открывается ли файл в «просмотрщике изображений». Если да — экспортируйте его в JPEG или TIFF и добавьте копию</source>
        <translation>Check whether the file opens in an image viewer. If it does, export it to JPEG or TIFF and add the copy</translation>
    </message>
    <message>
        <source>Файла больше нет там, где он был: его переместили, переименовали или удалили</source>
        <translation>The file is no longer where it was: it was moved, renamed or deleted</translation>
    </message>
    <message>
        <source>Добавьте фото снова из новой папки или уберите его из списка</source>
        <translation>Add the photo again from its new folder or remove it from the list</translation>
    </message>
    <message>
        <source>Фото всего %lld×%lld пикс., а нужно не меньше %lld×%lld пикс.</source>
        <translation>The photo is only %lld×%lld px; at least %lld×%lld px is needed</translation>
    </message>
    <message>
        <source>Добавьте исходник в полном размере</source>
        <translation>Add the full-size original</translation>
    </message>
    <message>
        <source>Такой формат файла не поддерживается</source>
        <translation>This file format isn’t supported</translation>
    </message>
    <message>
        <source>Сохраните фото в JPEG, TIFF, PNG или HEIC и добавьте копию</source>
        <translation>Save the photo as JPEG, TIFF, PNG or HEIC and add the copy</translation>
    </message>
    <message>
        <source>Для сохранения фото в этом размере и глубине цвета не хватает памяти этого компьютера</source>
        <translation>This computer doesn’t have enough memory to save the photo at this size and colour depth</translation>
    </message>
    <message>
        <source>Сохраните фото в 8 бит или закройте другие программы и повторите сохранение</source>
        <translation>Save the photo in 8 bits, or close other programs and save again</translation>
    </message>
    <message>
        <source>В фото больше 400 мегапикселей — столько не помещается в память для обработки</source>
        <translation>The photo has more than 400 megapixels, more than fits in memory for processing</translation>
    </message>
    <message>
        <source>Уменьшите фото в другой программе и добавьте копию</source>
        <translation>Make the photo smaller in another program and add the copy</translation>
    </message>
    <message>
        <source>Не удалось открыть «%@»</source>
        <translation>Couldn’t open “%@”</translation>
    </message>
    <message>
        <source>Не все фото пришли из перетаскивания: не хватает %lld. Сохраните их на диск и перетащите из файлового менеджера</source>
        <translation>Not all photos came through the drop: %lld missing. Save them to disk and drag them from the file manager</translation>
    </message>
    <message>
        <source>Программа, из которой перетащили фото, так и не передала файл. Сохраните фото на диск и перетащите его из файлового менеджера</source>
        <translation>The app the photo was dragged from never handed over the file. Save the photo to disk and drag it from the file manager</translation>
    </message>
    <message>
        <source>Программа, из которой перетащили фото, не смогла передать файл. Сохраните фото на диск и перетащите его из файлового менеджера</source>
        <translation>The app the photo was dragged from couldn’t hand over the file. Save the photo to disk and drag it from the file manager</translation>
    </message>
    <message>
        <source>Настройки подобраны под это фото</source>
        <translation>Settings tuned to this photo</translation>
    </message>
    <message>
        <source>Не удалось получить фото из перетаскивания</source>
        <translation>Couldn’t get the photos from the drop</translation>
    </message>
    <message>
        <source>Ретушь не применилась: %@</source>
        <translation>The retouch wasn’t applied: %@</translation>
    </message>
    <message>
        <source>Импорт пресетов</source>
        <translation>Import presets</translation>
    </message>
    <message>
        <source>Панель Photoshop установлена, сценарии добавлены в «Файл → Сценарии». Перезапустите Photoshop</source>
        <translation>Photoshop panel installed, scripts added to “File → Scripts”. Restart Photoshop</translation>
    </message>
    <message>
        <source>Панель Photoshop установлена. Перезапустите Photoshop</source>
        <translation>Photoshop panel installed. Restart Photoshop</translation>
    </message>
    <message>
        <source>Панель Photoshop установить не удалось: %@, сценарии добавлены в «Файл → Сценарии». Перезапустите Photoshop</source>
        <translation>Couldn’t install the Photoshop panel: %@, scripts added to “File → Scripts”. Restart Photoshop</translation>
    </message>
    <message>
        <source>Панель Photoshop установить не удалось: %@. Перезапустите Photoshop</source>
        <translation>Couldn’t install the Photoshop panel: %@. Restart Photoshop</translation>
    </message>
    <message>
        <source>Не удалось установить плагин Lightroom: %@</source>
        <translation>Couldn’t install the Lightroom plug-in: %@</translation>
    </message>
    <message>
        <source>Плагин Lightroom установлен. Перезапустите Lightroom Classic</source>
        <translation>Lightroom plug-in installed. Restart Lightroom Classic</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>нет прав на запись</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>диск доступен только для чтения</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>это не папка</source>
        <translation>this is not a folder</translation>
    </message>
    <message>
        <source>на этом месте папка</source>
        <translation>a folder is in the way</translation>
    </message>
    <message>
        <source>файл больше, чем разрешено записывать</source>
        <translation>the file is larger than allowed to write</translation>
    </message>
    <message>
        <source>слишком длинное имя</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <source>такой папки или файла нет</source>
        <translation>no such folder or file</translation>
    </message>
    <message>
        <source>файл с этим именем уже есть</source>
        <translation>a file with this name already exists</translation>
    </message>
    <message>
        <source>не хватает памяти</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>открыто слишком много файлов</source>
        <translation>too many files are open</translation>
    </message>
    <message>
        <source>слишком много символических ссылок</source>
        <translation>too many symbolic links</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода на диске</source>
        <translation>a disk input/output error</translation>
    </message>
    <message>
        <source>на этом месте символическая ссылка, через неё файл не записывается</source>
        <translation>a symbolic link stands there, and no file is written through it</translation>
    </message>
    <message>
        <source>системная ошибка %lld</source>
        <translation>system error %lld</translation>
    </message>
    <message>
        <source>Файл «%@» не найден</source>
        <translation>File “%@” not found</translation>
    </message>
    <message>
        <source>Фото «%@» слишком маленькое: %lld×%lld пикс. Нужно не меньше %lld×%lld пикс.</source>
        <translation>Photo “%@” is too small: %lld×%lld px. It needs at least %lld×%lld px.</translation>
    </message>
    <message>
        <source>Формат файла «%@» не поддерживается</source>
        <translation>The file format of “%@” is not supported</translation>
    </message>
    <message>
        <source>Не удалось сохранить «%@»</source>
        <translation>Couldn’t save “%@”</translation>
    </message>
    <message>
        <source>Не удалось сохранить «%@»: %@</source>
        <translation>Couldn’t save “%@”: %@</translation>
    </message>
    <message>
        <source>Не удалось сохранить «%@» в папке «%@»: %@</source>
        <translation>Couldn’t save “%@” in the folder “%@”: %@</translation>
    </message>
    <message>
        <source>Фото «%@» слишком большое, чтобы сохранить его на этом компьютере</source>
        <translation>Photo “%@” is too large to save on this computer</translation>
    </message>
    <message>
        <source>Фото «%@» слишком большое для обработки</source>
        <translation>Photo “%@” is too large to process</translation>
    </message>
    <message>
        <source>Нельзя сохранить «%@» в другом формате — файл не изменён</source>
        <translation>“%@” can’t be saved in another format — the file is unchanged</translation>
    </message>
    <message>
        <source>«%@» нельзя перезаписать: на место сохраняются только JPEG, TIFF, PNG и HEIC</source>
        <translation>“%@” can’t be overwritten: only JPEG, TIFF, PNG and HEIC are saved in place</translation>
    </message>
    <message>
        <source>«%@» не сохранён: процессор вернул искажённое изображение. Повторите сохранение</source>
        <translation>“%@” wasn’t saved: the processor returned a corrupted image. Save again</translation>
    </message>
    <message>
        <source>Фото из прошлой работы больше не найдены</source>
        <translation>The photos of the previous work can no longer be found</translation>
    </message>
    <message numerus="yes">
        <source>Обработано %1 из %n фото</source>
        <translation>
            <numerusform>Processed %1 of %n photo</numerusform>
            <numerusform>Processed %1 of %n photos</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Работа восстановлена: фото %n</source>
        <translation>
            <numerusform>Work restored: %n photo</numerusform>
            <numerusform>Work restored: %n photos</numerusform>
        </translation>
    </message>
    <message>
        <source>Не удалось открыть файловый менеджер</source>
        <translation>Couldn’t open the file manager</translation>
    </message>
    <message>
        <source>Не удалось добавить «%@»: %@</source>
        <translation>Couldn’t add “%@”: %@</translation>
    </message>
    <message>
        <source>Не удалось открыть страницу новой версии</source>
        <translation>Couldn’t open the new version’s page</translation>
    </message>
    <message>
        <source>На этом компьютере процессор не выполняет часть инструментов, они отключены: %@</source>
        <translation>This computer’s processor can’t run some of the tools, so they are turned off: %@</translation>
    </message>
    <message>
        <source>Пудра</source>
        <translation>Powder</translation>
    </message>
    <message>
        <source>Ореолы вокруг прыщей</source>
        <translation>Halos around blemishes</translation>
    </message>
    <message>
        <source>Выравнивание пятен</source>
        <translation>Evening out blotches</translation>
    </message>
    <message>
        <source>Мелкие высыпания</source>
        <translation>Small breakouts</translation>
    </message>
    <message>
        <source>Матирование</source>
        <translation>Mattifying</translation>
    </message>
    <message>
        <source>Тон кожи</source>
        <translation>Skin tone</translation>
    </message>
    <message>
        <source>Объём</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Ткань</source>
        <translation>Fabric</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Дизеринг 8 бит</source>
        <translation>8-bit dithering</translation>
    </message>
    <message>
        <source>Лук</source>
        <translation>Look</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchCommandBar</name>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Остановить…</source>
        <translation>Stop…</translation>
    </message>
    <message numerus="yes">
        <source>Обработать %n фото</source>
        <translation>
            <numerusform>Process %n photo</numerusform>
            <numerusform>Process %n photos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchDestinationCard</name>
    <message>
        <source>Папка не выбрана</source>
        <translation>No folder chosen</translation>
    </message>
    <message>
        <source>Рядом с оригиналом</source>
        <translation>Next to the original</translation>
    </message>
    <message>
        <source>Копия с припиской к имени в той же папке</source>
        <translation>A copy with a name suffix in the same folder</translation>
    </message>
    <message>
        <source>В выбранную папку</source>
        <translation>To a chosen folder</translation>
    </message>
    <message>
        <source>Все готовые фото — в одну папку</source>
        <translation>All finished photos go to one folder</translation>
    </message>
    <message>
        <source>Заменить оригиналы</source>
        <translation>Replace originals</translation>
    </message>
    <message>
        <source>Исходные файлы перезаписываются</source>
        <translation>The source files are overwritten</translation>
    </message>
    <message>
        <source>Выбрать…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Пропускать уже готовые</source>
        <translation>Skip finished ones</translation>
    </message>
    <message>
        <source>Куда сохранить</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>Добавить к имени</source>
        <translation>Add to name</translation>
    </message>
    <message>
        <source>Оригиналы будут перезаписаны без возможности вернуть</source>
        <translation>Originals will be overwritten with no way back</translation>
    </message>
    <message>
        <source>Глубина цвета, профиль и метаданные сохранятся как в исходнике. RAW, DNG, PSD и WebP не перезаписываются — рядом появится копия TIFF</source>
        <translation>Colour depth, profile and metadata stay as in the source. RAW, DNG, PSD and WebP are not overwritten — a TIFF copy appears next to them</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchGrid</name>
    <message>
        <source>Открыть в редакторе</source>
        <translation>Open in editor</translation>
    </message>
    <message>
        <source>Показать результат в файловом менеджере</source>
        <translation>Show result in file manager</translation>
    </message>
    <message>
        <source>Убрать из списка</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>Фото</source>
        <translation>Photos</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchListHeader</name>
    <message>
        <source>Убрать все…</source>
        <translation>Remove all…</translation>
    </message>
    <message>
        <source>Фото: %1</source>
        <translation>Photos: %1</translation>
    </message>
    <message>
        <source>Готово %1 · ошибок %2</source>
        <translation>Done %1 · errors %2</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchProgressCard</name>
    <message>
        <source>Прогресс</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Ошибок: %1</source>
        <translation>Errors: %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchSettingsPanel</name>
    <message>
        <source>Настройки заблокированы до конца обработки, чтобы все фото сохранились одинаково. Чтобы изменить их, остановите обработку</source>
        <translation>Settings are locked until processing ends so that all photos are saved the same way. To change them, stop processing</translation>
    </message>
    <message>
        <source>Настройки обработки</source>
        <translation>Batch settings</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::BatchSourceCard</name>
    <message>
        <source>Как настроено у каждого фото</source>
        <translation>As set for each photo</translation>
    </message>
    <message>
        <source>Авто для всех фото</source>
        <translation>Auto for all photos</translation>
    </message>
    <message>
        <source>Каждый кадр анализируется заново, ручные правки не учитываются. Точки кисти сохранятся</source>
        <translation>Each shot is analysed afresh, manual edits are ignored. Brush spots are kept</translation>
    </message>
    <message>
        <source>Один пресет для всех</source>
        <translation>One preset for all</translation>
    </message>
    <message>
        <source>Ручные правки заменятся пресетом, точки кисти сохранятся</source>
        <translation>Manual edits are replaced by the preset, brush spots are kept</translation>
    </message>
    <message>
        <source>Ретушь</source>
        <translation>Retouch</translation>
    </message>
    <message>
        <source>Фото с правками — по своим настройкам, остальные — «%1»</source>
        <translation>Edited photos use their own settings, the rest use “%1”</translation>
    </message>
</context>
<context>
    <name>zr::ui::batch::ExportOptionsCard</name>
    <message>
        <source>Формат</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Как у исходника</source>
        <translation>Same as source</translation>
    </message>
    <message>
        <source>Глубина цвета</source>
        <translation>Colour depth</translation>
    </message>
    <message>
        <source>8 бит</source>
        <translation>8 bit</translation>
    </message>
    <message>
        <source>16 бит</source>
        <translation>16 bit</translation>
    </message>
    <message>
        <source>Цветовой профиль</source>
        <translation>Colour profile</translation>
    </message>
    <message>
        <source>Сохранять метаданные</source>
        <translation>Keep metadata</translation>
    </message>
    <message>
        <source>Качество JPEG / HEIC</source>
        <translation>JPEG / HEIC quality</translation>
    </message>
</context>
<context>
    <name>zr::ui::canvas::CanvasView</name>
    <message>
        <source>Защитить</source>
        <translation>Protect</translation>
    </message>
    <message>
        <source>Ластик</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Убрано %1</source>
        <translation>Removed %1</translation>
    </message>
    <message>
        <source>родинки %1</source>
        <translation>moles %1</translation>
    </message>
    <message>
        <source>веснушки %1</source>
        <translation>freckles %1</translation>
    </message>
    <message>
        <source>Оставлено: %1</source>
        <translation>Kept: %1</translation>
    </message>
    <message>
        <source>Мои правки %1</source>
        <translation>My edits %1</translation>
    </message>
    <message>
        <source>Защищено %1</source>
        <translation>Protected %1</translation>
    </message>
    <message>
        <source>Щёлкните по метке, чтобы изменить решение</source>
        <translation>Click a mark to change the decision</translation>
    </message>
    <message>
        <source>Защищено от ретуши · щёлкните, чтобы снять защиту</source>
        <translation>Protected from retouching · click to remove protection</translation>
    </message>
    <message>
        <source>Веснушка — оставлена · щёлкните, чтобы убрать</source>
        <translation>Freckle — kept · click to remove</translation>
    </message>
    <message>
        <source>Родинка — оставлена · щёлкните, чтобы убрать</source>
        <translation>Mole — kept · click to remove</translation>
    </message>
    <message>
        <source>Прыщ — убран · щёлкните, чтобы вернуть</source>
        <translation>Pimple — removed · click to restore</translation>
    </message>
    <message>
        <source>Покраснение — убрано · щёлкните, чтобы вернуть</source>
        <translation>Redness — removed · click to restore</translation>
    </message>
    <message>
        <source>Пигментное пятно — убрано · щёлкните, чтобы вернуть</source>
        <translation>Pigment spot — removed · click to restore</translation>
    </message>
    <message>
        <source>Родинка — убрана · щёлкните, чтобы вернуть</source>
        <translation>Mole — removed · click to restore</translation>
    </message>
    <message>
        <source>Веснушка — убрана · щёлкните, чтобы вернуть</source>
        <translation>Freckle — removed · click to restore</translation>
    </message>
    <message>
        <source>Убрано кистью · щёлкните, чтобы отменить</source>
        <translation>Removed with the brush · click to undo</translation>
    </message>
    <message>
        <source>Фото</source>
        <translation>Photo</translation>
    </message>
</context>
<context>
    <name>zr::ui::design::Accessibility</name>
    <message>
        <source>включено</source>
        <translation>on</translation>
    </message>
    <message>
        <source>выключено</source>
        <translation>off</translation>
    </message>
    <message>
        <source>раскрыто</source>
        <translation>expanded</translation>
    </message>
    <message>
        <source>свёрнуто</source>
        <translation>collapsed</translation>
    </message>
</context>
<context>
    <name>zr::ui::design::ZRRangeSlider</name>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
</context>
<context>
    <name>zr::ui::design::ZRValuePill</name>
    <message>
        <source>Щёлкните, чтобы ввести точное число</source>
        <translation>Click to enter an exact number</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::BackdropTitle</name>
    <message>
        <source>Чёрный</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Тёмно-серый</source>
        <translation>Dark grey</translation>
    </message>
    <message>
        <source>Серый</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>Светло-серый</source>
        <translation>Light grey</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::BrushCanvasHUD</name>
    <message>
        <source>Alt — защитить · [ ] или Ctrl+прокрутка — размер · Esc — выйти</source>
        <translation>Alt — protect · [ ] or Ctrl+scroll — size · Esc — exit</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::BrushControls</name>
    <message>
        <source>Готово — скрыть исправления</source>
        <translation>Done — hide corrections</translation>
    </message>
    <message>
        <source>Программа ошиблась? Исправить</source>
        <translation>Did the program get it wrong? Fix it</translation>
    </message>
    <message>
        <source>Показывает решения Авто и позволяет изменить каждое одним нажатием</source>
        <translation>Shows what Auto decided and lets you change each decision with one click</translation>
    </message>
    <message>
        <source>Нажмите на точку — вернуть как было. Нажмите на пустое место — убрать дефект</source>
        <translation>Click a dot to put it back as it was. Click an empty spot to remove a blemish</translation>
    </message>
    <message>
        <source>Кисть включена</source>
        <translation>Brush on</translation>
    </message>
    <message>
        <source>Точечная кисть</source>
        <translation>Spot brush</translation>
    </message>
    <message>
        <source>Режим кисти</source>
        <translation>Brush mode</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>«Защитить» оставляет область нетронутой. Удерживайте Alt для временной защиты</source>
        <translation>“Protect” leaves an area untouched. Hold Alt to protect for a moment</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Сбросить мои правки</source>
        <translation>Reset my edits</translation>
    </message>
    <message>
        <source>Удалить все ручные удаления и защиты. Действие можно отменить</source>
        <translation>Delete all manual removals and protections. This can be undone</translation>
    </message>
    <message>
        <source>Моих правок: %1</source>
        <translation>My edits: %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::CanvasHUD</name>
    <message>
        <source>Уменьшить (Ctrl+−)</source>
        <translation>Zoom out (Ctrl+−)</translation>
    </message>
    <message>
        <source>Увеличить (Ctrl++)</source>
        <translation>Zoom in (Ctrl++)</translation>
    </message>
    <message>
        <source>Вписать в окно</source>
        <translation>Fit in window</translation>
    </message>
    <message>
        <source>Вписать</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>Масштаб 100% (Z)</source>
        <translation>Zoom 100% (Z)</translation>
    </message>
    <message>
        <source>Вписать в окно (Z)</source>
        <translation>Fit in window (Z)</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::DropZone</name>
    <message>
        <source>Перетащите портреты — остальное сделает Zorvika</source>
        <translation>Drop portraits here — Zorvika does the rest</translation>
    </message>
    <message>
        <source>Фото, папки и целые съёмки: JPEG, HEIC, TIFF 16 бит, PSD и RAW</source>
        <translation>Photos, folders and whole shoots: JPEG, HEIC, 16-bit TIFF, PSD and RAW</translation>
    </message>
    <message>
        <source>Выбрать фото или папку</source>
        <translation>Choose photos or a folder</translation>
    </message>
    <message>
        <source>«Авто» подбирает всё под лицо</source>
        <translation>“Auto” fits everything to the face</translation>
    </message>
    <message>
        <source>Поры и текстура сохраняются</source>
        <translation>Pores and texture are kept</translation>
    </message>
    <message>
        <source>Около секунды на фото</source>
        <translation>About a second per photo</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::EditorView</name>
    <message>
        <source>Фото</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>оригинал</source>
        <translation>original</translation>
    </message>
    <message>
        <source>обработано</source>
        <translation>retouched</translation>
    </message>
    <message>
        <source>кисть включена</source>
        <translation>brush on</translation>
    </message>
    <message>
        <source>Оригинал</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>До</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>После</source>
        <translation>After</translation>
    </message>
    <message>
        <source>Маска: %1</source>
        <translation>Mask: %1</translation>
    </message>
    <message>
        <source>Профессиональная пудра</source>
        <translation>Pro powder</translation>
    </message>
    <message>
        <source>Подбираем настройки…</source>
        <translation>Choosing settings…</translation>
    </message>
    <message>
        <source>Находим лица и кожу…</source>
        <translation>Finding faces and skin…</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::EmptyWorkspaceView</name>
    <message>
        <source>Photoshop: Плагины → Zorvika Davurod AI</source>
        <translation>Photoshop: Plugins → Zorvika Davurod AI</translation>
    </message>
    <message>
        <source>Lightroom: Файл → Дополнения плагина</source>
        <translation>Lightroom: File → Plug-in Extras</translation>
    </message>
    <message>
        <source>Capture One: Редактировать с помощью</source>
        <translation>Capture One: Edit With</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::OpenFailureCard</name>
    <message>
        <source>Повторить</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Показать в файловом менеджере</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>Убрать из списка</source>
        <translation>Remove from list</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::PluginOfferCard</name>
    <message>
        <source>Ретушь прямо из меню программы — результат вернётся новым слоем или копией в каталоге</source>
        <translation>Retouch right from the program’s menu — the result comes back as a new layer or a copy in the catalogue</translation>
    </message>
    <message>
        <source>Подключить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>%1 и %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>Подключить к %1</source>
        <translation>Connect to %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::editor::ResumeCard</name>
    <message>
        <source>Продолжить с того же места</source>
        <translation>Pick up where you left off</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Вернуть фото и все правки прошлой работы</source>
        <translation>Bring back the photos and all edits of the previous work</translation>
    </message>
    <message>
        <source>Начать заново и забыть прошлую работу</source>
        <translation>Start over and forget the previous work</translation>
    </message>
    <message>
        <source>Фото: %1 · %2</source>
        <translation>Photos: %1 · %2</translation>
    </message>
    <message>
        <source>Фото: %1 · с несохранёнными правками: %2 · %3</source>
        <translation>Photos: %1 · with unsaved edits: %2 · %3</translation>
    </message>
</context>
<context>
    <name>zr::ui::feedback::FeedbackBanner</name>
    <message>
        <source>Помогите нам улучшить продукт</source>
        <translation>Help us improve the product</translation>
    </message>
    <message>
        <source>Позже</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Оставить отзыв</source>
        <translation>Give feedback</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Помогите нам улучшить Zorvika Davurod AI — это займёт минуту</source>
        <translation>Help us improve Zorvika Davurod AI — it takes a minute</translation>
    </message>
</context>
<context>
    <name>zr::ui::feedback::FeedbackSheet</name>
    <message>
        <source>Помогите нам улучшить продукт</source>
        <translation>Help us improve the product</translation>
    </message>
    <message>
        <source>Как вам результат Авто?</source>
        <translation>How do you like the Auto result?</translation>
    </message>
    <message>
        <source>Оценка %1 из 5</source>
        <translation>Rating %1 of 5</translation>
    </message>
    <message>
        <source>Что улучшить? Опишите баг или пожелание</source>
        <translation>What should we improve? Describe a bug or a wish</translation>
    </message>
    <message>
        <source>Прикрепить текущее фото (до и после)</source>
        <translation>Attach the current photo (before and after)</translation>
    </message>
    <message>
        <source>Добавить файлы…</source>
        <translation>Add files…</translation>
    </message>
    <message>
        <source>Можно перетащить изображения и файлы сюда</source>
        <translation>You can drag pictures and files here</translation>
    </message>
    <message>
        <source>Telegram или e-mail для ответа (необязательно)</source>
        <translation>Telegram or e-mail for a reply (optional)</translation>
    </message>
    <message>
        <source>Приложить технический отчёт</source>
        <translation>Attach the technical report</translation>
    </message>
    <message>
        <source>Файлы увидит только команда Zorvika. Мы не передаём их третьим лицам.</source>
        <translation>Only the Zorvika team will see the files. We never pass them on to third parties.</translation>
    </message>
    <message>
        <source>Сохранить в файл</source>
        <translation>Save to file</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Спасибо! Мы читаем каждый отзыв</source>
        <translation>Thank you! We read every message</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1/6</source>
        <translation>%1/6</translation>
    </message>
    <message>
        <source>Не удалось отправить: %1</source>
        <translation>Could not send: %1</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>zr::ui::feedback::detail::AttachmentTile</name>
    <message>
        <source>Убрать %1</source>
        <translation>Remove %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::photo::ThumbnailCell</name>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>В очереди</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>Обрабатывается</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>Пропущено</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>Сохранено</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>Изменено</source>
        <translation>Edited</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::ConfirmationHost</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Удалить пресет «%1»?</source>
        <translation>Delete the preset “%1”?</translation>
    </message>
    <message>
        <source>Это действие нельзя отменить. Новые фото будут открываться с «Авто»</source>
        <translation>This cannot be undone. New photos will open with “Auto”</translation>
    </message>
    <message>
        <source>Это действие нельзя отменить. Фото, к которым он уже применён, не изменятся</source>
        <translation>This cannot be undone. Photos it was already applied to will not change</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Обновить пресет «%1»?</source>
        <translation>Update the preset “%1”?</translation>
    </message>
    <message>
        <source>В пресет запишутся текущие настройки, прежние вернуть будет нельзя. Фото, уже обработанные с ним, не изменятся</source>
        <translation>The current settings will be written into the preset; the previous ones cannot be brought back. Photos already processed with it will not change</translation>
    </message>
    <message>
        <source>Обновить пресет</source>
        <translation>Update preset</translation>
    </message>
    <message>
        <source>Убрать «%1» из списка?</source>
        <translation>Remove “%1” from the list?</translation>
    </message>
    <message>
        <source>Несохранённые правки будут потеряны. Файлы на диске не изменятся</source>
        <translation>Unsaved edits will be lost. Files on disk will not change</translation>
    </message>
    <message>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Файлы на диске не изменятся, но настройки ретуши для этих фото будут сброшены</source>
        <translation>Files on disk will not change, but the retouch settings of these photos will be reset</translation>
    </message>
    <message>
        <source>Убрать все</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>Перезаписать оригиналы?</source>
        <translation>Overwrite the originals?</translation>
    </message>
    <message>
        <source>Перезаписать</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>Сбросить все настройки?</source>
        <translation>Reset all settings?</translation>
    </message>
    <message>
        <source>Все инструменты этого фото вернутся к стандартным значениям, точки кисти будут убраны. Сочетание Ctrl+Z вернёт всё обратно</source>
        <translation>Every tool of this photo returns to its default values and the brush spots are removed. Ctrl+Z brings everything back</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Остановить обработку?</source>
        <translation>Stop processing?</translation>
    </message>
    <message>
        <source>Готовые фото сохранятся, остальные останутся необработанными</source>
        <translation>Finished photos are kept; the rest stay unprocessed</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Продолжить обработку</source>
        <translation>Continue processing</translation>
    </message>
    <message numerus="yes">
        <source>Убрать %n фото из списка?</source>
        <translation>
            <numerusform>Remove %n photo from the list?</numerusform>
            <numerusform>Remove %n photos from the list?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Убрать все %n фото из списка?</source>
        <translation>
            <numerusform>Remove %n photo from the list?</numerusform>
            <numerusform>Remove all %n photos from the list?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Несохранённые правки у %n фото будут потеряны. Файлы на диске не изменятся</source>
        <translation>
            <numerusform>Unsaved edits of %n photo will be lost. Files on disk will not change</numerusform>
            <numerusform>Unsaved edits of %n photos will be lost. Files on disk will not change</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Исходные файлы (%n фото) будут заменены отретушированными — вернуть их будет нельзя. RAW, DNG, PSD и WebP не перезаписываются: рядом появится копия TIFF</source>
        <translation>
            <numerusform>The original file (%n photo) will be replaced by the retouched one — it cannot be brought back. RAW, DNG, PSD and WebP are not overwritten: a TIFF copy appears beside it</numerusform>
            <numerusform>The original files (%n photos) will be replaced by the retouched ones — they cannot be brought back. RAW, DNG, PSD and WebP are not overwritten: a TIFF copy appears beside them</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::NewPhotoChip</name>
    <message>
        <source>Новые фото:</source>
        <translation>New photos:</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::NewPhotoPresetChooser</name>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Мой пресет</source>
        <translation>My preset</translation>
    </message>
    <message>
        <source>С каким пресетом открывать новые фото</source>
        <translation>Which preset new photos open with</translation>
    </message>
    <message>
        <source>Новые фото: %1</source>
        <translation>New photos: %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::NewPhotoPresetPicker</name>
    <message>
        <source>Авто — подбор под каждое фото</source>
        <translation>Auto — tuned to each photo</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetBar</name>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Изменено после «Авто»</source>
        <translation>Changed after “Auto”</translation>
    </message>
    <message>
        <source>Синхронизировано с «%1»</source>
        <translation>Synced from “%1”</translation>
    </message>
    <message>
        <source>Подобрано под это фото</source>
        <translation>Tuned to this photo</translation>
    </message>
    <message>
        <source>Свои настройки</source>
        <translation>Own settings</translation>
    </message>
    <message>
        <source>Изменено · встроенный пресет</source>
        <translation>Changed · built-in preset</translation>
    </message>
    <message>
        <source>Изменено — можно обновить пресет</source>
        <translation>Changed — the preset can be updated</translation>
    </message>
    <message>
        <source>Мой пресет · для новых фото</source>
        <translation>My preset · for new photos</translation>
    </message>
    <message>
        <source>Мой пресет</source>
        <translation>My preset</translation>
    </message>
    <message>
        <source>Ещё не сохранены как пресет</source>
        <translation>Not saved as a preset yet</translation>
    </message>
    <message>
        <source>Сохранить мои настройки</source>
        <translation>Save my settings</translation>
    </message>
    <message>
        <source>Обновить пресет</source>
        <translation>Update preset</translation>
    </message>
    <message>
        <source>Новый пресет</source>
        <translation>New preset</translation>
    </message>
    <message>
        <source>Выбрать пресет — все инструменты настроятся сразу</source>
        <translation>Choose a preset — every tool is set at once</translation>
    </message>
    <message>
        <source>Пресет: %1</source>
        <translation>Preset: %1</translation>
    </message>
    <message>
        <source>Записать текущие настройки в «%1»</source>
        <translation>Write the current settings into “%1”</translation>
    </message>
    <message>
        <source>Сохранить текущие настройки как новый пресет (Ctrl+Alt+S)</source>
        <translation>Save the current settings as a new preset (Ctrl+Alt+S)</translation>
    </message>
    <message>
        <source>Сохранить текущие настройки как пресет (Ctrl+Alt+S)</source>
        <translation>Save the current settings as a preset (Ctrl+Alt+S)</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetEmptyCard</name>
    <message>
        <source>Сохранить мои настройки</source>
        <translation>Save my settings</translation>
    </message>
    <message>
        <source>Здесь появятся ваши пресеты</source>
        <translation>Your presets will appear here</translation>
    </message>
    <message>
        <source>Настройте фото по вкусу и сохраните — дальше такие же настройки применятся в один клик</source>
        <translation>Adjust a photo to your taste and save — after that, the same settings apply in one click</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetGallery</name>
    <message>
        <source>Пресеты</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Щелчок — и все инструменты настроятся сразу</source>
        <translation>One click sets up every tool at once</translation>
    </message>
    <message>
        <source>Пресет для новых фото</source>
        <translation>Preset for new photos</translation>
    </message>
    <message>
        <source>Каждое новое фото сразу откроется с ним. Уже открытые не изменятся</source>
        <translation>Every new photo will open with it right away. Photos already open won’t change</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Использовать для новых фото</source>
        <translation>Use for new photos</translation>
    </message>
    <message>
        <source>Дублировать как мой</source>
        <translation>Duplicate as mine</translation>
    </message>
    <message>
        <source>Переименовать…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Обновить текущими настройками</source>
        <translation>Update with current settings</translation>
    </message>
    <message>
        <source>Дублировать</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Экспортировать…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Удалить…</source>
        <translation>Delete…</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Станет доступно, когда фото откроется</source>
        <translation>Becomes available once a photo opens</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetGalleryFooter</name>
    <message>
        <source>Импорт…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>— пресет для новых фото</source>
        <translation>— preset for new photos</translation>
    </message>
    <message>
        <source>Импортировать пресеты из файлов .zrpreset</source>
        <translation>Import presets from .zrpreset files</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetGalleryList</name>
    <message>
        <source>Мои пресеты</source>
        <translation>My presets</translation>
    </message>
    <message>
        <source>Встроенные</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>Ничего не найдено по запросу «%1»</source>
        <translation>Nothing found for “%1”</translation>
    </message>
    <message>
        <source>Пресеты</source>
        <translation>Presets</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetGalleryRow</name>
    <message>
        <source>Действия с пресетом</source>
        <translation>Preset actions</translation>
    </message>
    <message>
        <source>Использовать для новых фото</source>
        <translation>Use for new photos</translation>
    </message>
    <message>
        <source>изменён</source>
        <translation>modified</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetNameForm</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Например, «Свадьба — мягко»</source>
        <translation>For example, “Wedding — soft”</translation>
    </message>
    <message>
        <source>Использовать для новых фото</source>
        <translation>Use for new photos</translation>
    </message>
    <message>
        <source>Новые фото сразу откроются с этим пресетом</source>
        <translation>New photos will open with this preset right away</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetRenameSheet</name>
    <message>
        <source>Переименовать пресет</source>
        <translation>Rename preset</translation>
    </message>
    <message>
        <source>Новое название появится в списке пресетов и в меню «Ретушь»</source>
        <translation>The new name appears in the preset list and in the “Retouch” menu</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Пресет с таким названием уже есть</source>
        <translation>A preset with this name already exists</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetSaveSheet</name>
    <message>
        <source>Настройки для новых фото</source>
        <translation>Settings for new photos</translation>
    </message>
    <message>
        <source>Сохранить мои настройки</source>
        <translation>Save my settings</translation>
    </message>
    <message>
        <source>Пресет запомнит все инструменты и общую силу ретуши. Точки кисти останутся только на этом фото</source>
        <translation>The preset remembers every tool and the overall retouch strength. Brush spots stay on this photo only</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Пресет с таким названием уже есть</source>
        <translation>A preset with this name already exists</translation>
    </message>
    <message>
        <source>Пресет «%1» уже есть</source>
        <translation>The preset “%1” already exists</translation>
    </message>
    <message>
        <source>Заменить его текущими настройками или сохранить оба? Прежние настройки пресета вернуть будет нельзя</source>
        <translation>Replace it with the current settings or keep both? The preset’s previous settings cannot be brought back</translation>
    </message>
    <message>
        <source>Сохранить оба</source>
        <translation>Keep both</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::PresetSearchField</name>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Найти пресет</source>
        <translation>Find a preset</translation>
    </message>
</context>
<context>
    <name>zr::ui::presets::SettingsSummary</name>
    <message>
        <source>кожа</source>
        <translation>skin</translation>
    </message>
    <message>
        <source>глаза</source>
        <translation>eyes</translation>
    </message>
    <message>
        <source>зубы</source>
        <translation>teeth</translation>
    </message>
    <message>
        <source>объём</source>
        <translation>volume</translation>
    </message>
    <message>
        <source>фон</source>
        <translation>backdrop</translation>
    </message>
    <message>
        <source>одежда</source>
        <translation>clothing</translation>
    </message>
    <message>
        <source>Все инструменты выключены</source>
        <translation>All tools are off</translation>
    </message>
    <message>
        <source>сила %1</source>
        <translation>strength %1</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::CardText</name>
    <message>
        <source>«%1»: настройки по умолчанию · Ctrl+Z — вернуть</source>
        <translation>“%1”: default settings · Ctrl+Z to undo</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::Catalogue</name>
    <message>
        <source>Дефекты кожи</source>
        <translation>Skin blemishes</translation>
    </message>
    <message>
        <source>Прыщи, пятна, покраснения — поры остаются</source>
        <translation>Spots, marks and redness — pores stay</translation>
    </message>
    <message>
        <source>Dodge &amp; Burn</source>
        <translation>Dodge &amp; Burn</translation>
    </message>
    <message>
        <source>Выравнивает светотень, сохраняя форму</source>
        <translation>Evens out light and shadow, keeping the form</translation>
    </message>
    <message>
        <source>Тон кожи</source>
        <translation>Skin tone</translation>
    </message>
    <message>
        <source>Ровный цвет без пятен и красноты</source>
        <translation>Even colour without blotches or redness</translation>
    </message>
    <message>
        <source>Матирование бликов</source>
        <translation>Shine control</translation>
    </message>
    <message>
        <source>Убирает жирный блеск, оставляя сияние</source>
        <translation>Removes oily shine, keeps the glow</translation>
    </message>
    <message>
        <source>Белки и сосуды</source>
        <translation>Eye whites</translation>
    </message>
    <message>
        <source>Чистые белки без красных прожилок</source>
        <translation>Clear whites without red veins</translation>
    </message>
    <message>
        <source>Блеск глаз</source>
        <translation>Eye sparkle</translation>
    </message>
    <message>
        <source>Глубина и сияние радужки</source>
        <translation>Depth and brilliance of the iris</translation>
    </message>
    <message>
        <source>Отбеливание зубов</source>
        <translation>Teeth whitening</translation>
    </message>
    <message>
        <source>Естественная белизна без голубизны</source>
        <translation>Natural white without a blue cast</translation>
    </message>
    <message>
        <source>Объём лица</source>
        <translation>Face contouring</translation>
    </message>
    <message>
        <source>Подчёркивает рельеф и скулы</source>
        <translation>Brings out contours and cheekbones</translation>
    </message>
    <message>
        <source>Чистка фона</source>
        <translation>Backdrop cleanup</translation>
    </message>
    <message>
        <source>Пыль, складки и пятна на фоне</source>
        <translation>Dust, creases and spots on the backdrop</translation>
    </message>
    <message>
        <source>Складки одежды</source>
        <translation>Clothing wrinkles</translation>
    </message>
    <message>
        <source>Сглаживает заломы ткани</source>
        <translation>Smooths out creases in fabric</translation>
    </message>
    <message>
        <source>Кожа</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>Глаза и улыбка</source>
        <translation>Eyes and smile</translation>
    </message>
    <message>
        <source>Форма, фон и одежда</source>
        <translation>Shape, backdrop and clothing</translation>
    </message>
    <message>
        <source>Форма и свет</source>
        <translation>Shape and light</translation>
    </message>
    <message>
        <source>Фон и одежда</source>
        <translation>Backdrop and clothing</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::FineControls</name>
    <message>
        <source>Только лицо</source>
        <translation>Face only</translation>
    </message>
    <message>
        <source>Лицо и тело</source>
        <translation>Face and body</translation>
    </message>
    <message>
        <source>Область</source>
        <translation>Area</translation>
    </message>
    <message>
        <source>Только лицо или вся открытая кожа: шея, плечи, руки</source>
        <translation>Face only or all visible skin: neck, shoulders, arms</translation>
    </message>
    <message>
        <source>Размер дефектов</source>
        <translation>Blemish size</translation>
    </message>
    <message>
        <source>Какого размера дефекты убирать — от чёрных точек до крупных пятен и следов от прыщей. Сузьте диапазон, если программа трогает лишнее</source>
        <translation>Which blemish sizes to remove, from blackheads to large spots and acne marks. Narrow the range if too much is touched</translation>
    </message>
    <message>
        <source>точки</source>
        <translation>dots</translation>
    </message>
    <message>
        <source>мелкие</source>
        <translation>small</translation>
    </message>
    <message>
        <source>небольшие</source>
        <translation>smallish</translation>
    </message>
    <message>
        <source>средние</source>
        <translation>medium</translation>
    </message>
    <message>
        <source>крупные</source>
        <translation>large</translation>
    </message>
    <message>
        <source>пятна</source>
        <translation>patches</translation>
    </message>
    <message>
        <source>все размеры</source>
        <translation>all sizes</translation>
    </message>
    <message>
        <source>Что убирать</source>
        <translation>What to remove</translation>
    </message>
    <message>
        <source>Чувствительность</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Какие отличия кожи считать дефектом. Меньше — только явные прыщи и пятна, больше — ещё и едва заметные. Если пропадают родинки или фактура — уменьшите</source>
        <translation>Which skin differences count as blemishes. Lower: only obvious pimples and spots; higher: barely visible ones too. Lower it if moles or texture disappear</translation>
    </message>
    <message>
        <source>только явные</source>
        <translation>obvious only</translation>
    </message>
    <message>
        <source>и едва заметные</source>
        <translation>subtle too</translation>
    </message>
    <message>
        <source>Покраснения</source>
        <translation>Redness</translation>
    </message>
    <message>
        <source>Учитывать ли красноту при поиске. Больше — уберутся и красные воспалённые прыщи, меньше — только тёмные и светлые точки</source>
        <translation>Whether redness counts when searching. Higher: red inflamed pimples go too; lower: only dark and light dots</translation>
    </message>
    <message>
        <source>Как восстанавливать</source>
        <translation>How to restore</translation>
    </message>
    <message>
        <source>Рельеф кожи</source>
        <translation>Skin relief</translation>
    </message>
    <message>
        <source>Сглаживает бугорки и неровности, которые видны в боковом свете. Поры при этом остаются</source>
        <translation>Smooths bumps and unevenness seen in side light. Pores stay</translation>
    </message>
    <message>
        <source>Восстановление текстуры</source>
        <translation>Texture restoration</translation>
    </message>
    <message>
        <source>Переносит настоящие поры с чистой кожи рядом на место убранного дефекта, чтобы не оставалось гладких пятен. Обычно 80–100</source>
        <translation>Carries real pores from clean skin nearby onto removed blemishes so no smooth patches remain. Usually 80–100</translation>
    </message>
    <message>
        <source>гладко</source>
        <translation>smooth</translation>
    </message>
    <message>
        <source>все поры</source>
        <translation>all pores</translation>
    </message>
    <message>
        <source>Сохранять</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>Родинки</source>
        <translation>Moles</translation>
    </message>
    <message>
        <source>Родинки останутся на месте — программа не примет их за дефекты</source>
        <translation>Moles stay in place and are not taken for blemishes</translation>
    </message>
    <message>
        <source>Веснушки</source>
        <translation>Freckles</translation>
    </message>
    <message>
        <source>Веснушки останутся — уберутся только прыщи и покраснения</source>
        <translation>Freckles stay; only pimples and redness are removed</translation>
    </message>
    <message>
        <source>Неровности света</source>
        <translation>Light unevenness</translation>
    </message>
    <message>
        <source>Мелкие</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>Мелкая пятнистость света: бугорки, следы от прыщей, неровная фактура. Поры не трогает</source>
        <translation>Fine blotches of light: bumps, acne marks, uneven texture. Pores are left alone</translation>
    </message>
    <message>
        <source>Средние</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Перепады среднего размера: складочки, мешки, неровности на щеках и лбу</source>
        <translation>Medium-sized changes: small creases, bags, unevenness on cheeks and forehead</translation>
    </message>
    <message>
        <source>Крупные пятна</source>
        <translation>Large patches</translation>
    </message>
    <message>
        <source>Большие светлые и тёмные зоны: неровный загар, тени от неровностей, пятна на лбу и щеках</source>
        <translation>Large light and dark areas: uneven tan, shadows of unevenness, patches on forehead and cheeks</translation>
    </message>
    <message>
        <source>Под глазами</source>
        <translation>Under the eyes</translation>
    </message>
    <message>
        <source>Высветляет синяки и тени под глазами, сохраняя естественный объём</source>
        <translation>Lightens dark circles and shadows under the eyes, keeping their natural depth</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Ровность цвета</source>
        <translation>Colour evenness</translation>
    </message>
    <message>
        <source>Выравнивает пятна цвета: красноватые, желтоватые и сероватые участки становятся одного тона</source>
        <translation>Evens out colour patches: reddish, yellowish and greyish areas take one tone</translation>
    </message>
    <message>
        <source>Приглушает красноту на носу, щеках и подбородке, раздражение после бритья</source>
        <translation>Tones down redness on the nose, cheeks and chin, and shaving irritation</translation>
    </message>
    <message>
        <source>Оттенок</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>Температура</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Тон кожи холоднее или теплее. Влево — свежее, вправо — теплее, как от лёгкого загара</source>
        <translation>Skin tone cooler or warmer. Left: fresher; right: warmer, like a light tan</translation>
    </message>
    <message>
        <source>холоднее</source>
        <translation>cooler</translation>
    </message>
    <message>
        <source>теплее</source>
        <translation>warmer</translation>
    </message>
    <message>
        <source>Насыщенность</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Насыщенность цвета кожи. Влево — бледнее и спокойнее, вправо — сочнее</source>
        <translation>Skin colour saturation. Left: paler and calmer; right: richer</translation>
    </message>
    <message>
        <source>бледнее</source>
        <translation>paler</translation>
    </message>
    <message>
        <source>сочнее</source>
        <translation>richer</translation>
    </message>
    <message>
        <source>Какой блеск считать жирным. Больше — матируется и слабый блеск, меньше — только яркие блики</source>
        <translation>Which shine counts as oily. Higher: faint shine is mattified too; lower: only bright highlights</translation>
    </message>
    <message>
        <source>яркие блики</source>
        <translation>bright highlights</translation>
    </message>
    <message>
        <source>любой блеск</source>
        <translation>any shine</translation>
    </message>
    <message>
        <source>Сохранить сияние</source>
        <translation>Keep the glow</translation>
    </message>
    <message>
        <source>Оставляет здоровое сияние на скулах, носу и лбу. 0 — полностью матовая кожа</source>
        <translation>Keeps a healthy glow on cheekbones, nose and forehead. 0: fully matte skin</translation>
    </message>
    <message>
        <source>матовая</source>
        <translation>matte</translation>
    </message>
    <message>
        <source>сияющая</source>
        <translation>glowing</translation>
    </message>
    <message>
        <source>Восстановление цвета</source>
        <translation>Colour restoration</translation>
    </message>
    <message>
        <source>Возвращает коже её цвет на месте бывшего блика, чтобы не оставалось серых пятен</source>
        <translation>Gives the skin its colour back where the shine was, so no grey patches remain</translation>
    </message>
    <message>
        <source>Сосуды</source>
        <translation>Vessels</translation>
    </message>
    <message>
        <source>Убирает красные прожилки на белках глаз</source>
        <translation>Removes red veins on the whites of the eyes</translation>
    </message>
    <message>
        <source>Яркость белков</source>
        <translation>Whites brightness</translation>
    </message>
    <message>
        <source>Делает белки светлее. Держите умеренно — слишком белые глаза выглядят неестественно</source>
        <translation>Makes the whites lighter. Keep it moderate: eyes too white look unnatural</translation>
    </message>
    <message>
        <source>Сохранять тени</source>
        <translation>Keep shading</translation>
    </message>
    <message>
        <source>Сохраняет естественную тень у век и в уголках, чтобы глаз оставался объёмным</source>
        <translation>Keeps the natural shadow at the lids and corners so the eye keeps its depth</translation>
    </message>
    <message>
        <source>ровнее</source>
        <translation>flatter</translation>
    </message>
    <message>
        <source>объёмнее</source>
        <translation>deeper</translation>
    </message>
    <message>
        <source>Яркость радужки</source>
        <translation>Iris brightness</translation>
    </message>
    <message>
        <source>Высветляет радужку — взгляд становится живее</source>
        <translation>Lightens the iris for a livelier look</translation>
    </message>
    <message>
        <source>Делает цвет глаз насыщеннее. Для карих глаз хватит совсем немного</source>
        <translation>Makes the eye colour richer. Brown eyes need very little</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Делает зубы светлее. Держите умеренно, чтобы улыбка осталась естественной</source>
        <translation>Makes teeth lighter. Keep it moderate so the smile stays natural</translation>
    </message>
    <message>
        <source>Точность</source>
        <translation>Precision</translation>
    </message>
    <message>
        <source>Насколько строго работать только по зубам. Больше — не задевает дёсны и губы</source>
        <translation>How strictly to work on the teeth alone. Higher: gums and lips are not touched</translation>
    </message>
    <message>
        <source>смелее</source>
        <translation>bolder</translation>
    </message>
    <message>
        <source>аккуратнее</source>
        <translation>more careful</translation>
    </message>
    <message>
        <source>Света</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Подчёркивает выпуклые места: скулы, лоб, спинку носа, подбородок</source>
        <translation>Brings out raised areas: cheekbones, forehead, bridge of the nose, chin</translation>
    </message>
    <message>
        <source>Тени</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>Углубляет тени под скулами и по контуру лица</source>
        <translation>Deepens shadows under the cheekbones and along the face outline</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Размер форм, которые подчёркиваются. Меньше — мелкий рельеф, больше — крупная лепка лица</source>
        <translation>Size of the forms brought out. Lower: fine relief; higher: the face’s large modelling</translation>
    </message>
    <message>
        <source>мелкие формы</source>
        <translation>small forms</translation>
    </message>
    <message>
        <source>Размер деталей</source>
        <translation>Detail size</translation>
    </message>
    <message>
        <source>Какие неровности фона сглаживать. Меньше — пятнышки и мелкий мусор, больше — крупные складки и разводы</source>
        <translation>Which backdrop unevenness to smooth. Lower: specks and small debris; higher: large folds and streaks</translation>
    </message>
    <message>
        <source>пятнышки</source>
        <translation>specks</translation>
    </message>
    <message>
        <source>складки</source>
        <translation>folds</translation>
    </message>
    <message>
        <source>Пыль и точки</source>
        <translation>Dust and dots</translation>
    </message>
    <message>
        <source>Убирает пылинки, точки и мелкий мусор на фоне</source>
        <translation>Removes dust, dots and small debris on the backdrop</translation>
    </message>
    <message>
        <source>Защита краёв</source>
        <translation>Edge protection</translation>
    </message>
    <message>
        <source>Отступ от человека, чтобы не задеть волосы и контур фигуры. Увеличьте, если по краю появился ореол</source>
        <translation>Distance kept from the person so hair and outline stay untouched. Increase it if a halo shows along the edge</translation>
    </message>
    <message>
        <source>ближе</source>
        <translation>closer</translation>
    </message>
    <message>
        <source>дальше</source>
        <translation>farther</translation>
    </message>
    <message>
        <source>Сохранить зерно</source>
        <translation>Keep grain</translation>
    </message>
    <message>
        <source>Оставляет зерно и фактуру фона, чтобы он не выглядел пластиковым</source>
        <translation>Keeps the backdrop’s grain and texture so it does not look plastic</translation>
    </message>
    <message>
        <source>Размер складок</source>
        <translation>Fold size</translation>
    </message>
    <message>
        <source>Какие складки сглаживать. Меньше — мелкие заломы, больше — крупные складки</source>
        <translation>Which folds to smooth. Lower: small creases; higher: large folds</translation>
    </message>
    <message>
        <source>Защита узоров и швов</source>
        <translation>Protect patterns and seams</translation>
    </message>
    <message>
        <source>Сохраняет узор ткани, швы, кружево и пуговицы</source>
        <translation>Keeps fabric patterns, seams, lace and buttons</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::LookPanelView</name>
    <message>
        <source>Лук</source>
        <translation>Look</translation>
    </message>
    <message>
        <source>цветокоррекция поверх ретуши — кожа под защитой</source>
        <translation>colour grading over the retouch — skin stays protected</translation>
    </message>
    <message>
        <source>Вернуть силу и защиту по умолчанию. Можно отменить — Ctrl+Z</source>
        <translation>Reset strength and protection to default. You can undo with Ctrl+Z</translation>
    </message>
    <message>
        <source>Импорт .cube…</source>
        <translation>Import .cube…</translation>
    </message>
    <message>
        <source>Сила</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>Защита кожи</source>
        <translation>Skin protection</translation>
    </message>
    <message>
        <source>Насколько сильно ложится лук. 100 — как задумано, 200 — вдвое сильнее, 0 — выключен. Двойной щелчок — 100</source>
        <translation>How strongly the look is applied. 100 is as designed, 200 is twice as strong, 0 turns it off. Double-click for 100</translation>
    </message>
    <message>
        <source>Бережёт оттенок и насыщенность кожи лица и тела, губ, белков глаз и зубов. Свет и тень лука на коже остаются. 0 — лук ложится на кожу целиком</source>
        <translation>Preserves the hue and saturation of the skin on face and body, the lips, the whites of the eyes and the teeth. The look’s light and shadow on the skin remain. At 0 the look applies to the skin in full</translation>
    </message>
    <message>
        <source>выкл</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Лук, сила</source>
        <translation>Look, strength</translation>
    </message>
    <message>
        <source>Лук, защита кожи</source>
        <translation>Look, skin protection</translation>
    </message>
    <message>
        <source>«%1»: настройки по умолчанию · Ctrl+Z — вернуть</source>
        <translation>“%1”: default settings · Ctrl+Z to undo</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Без лука</source>
        <translation>No look</translation>
    </message>
    <message>
        <source>Встроенные</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>МОИ LUT · %1</source>
        <translation>MY LUTS · %1</translation>
    </message>
    <message>
        <source>Перетащите сюда файлы .cube — свои или купленные. Кожа будет под защитой</source>
        <translation>Drag .cube files here — your own or purchased. Skin stays protected</translation>
    </message>
    <message>
        <source>LUT «%1» не найден на этом компьютере — лук не применяется</source>
        <translation>LUT “%1” wasn’t found on this computer — the look isn’t applied</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::PowderCardView</name>
    <message>
        <source>Профессиональная пудра</source>
        <translation>Pro powder</translation>
    </message>
    <message>
        <source>Скрывает поры и неровности, кожа как под пудрой</source>
        <translation>Hides pores and unevenness for a powdered-skin finish</translation>
    </message>
    <message>
        <source>Насколько скрывать поры, ямки и бугорки. Тонкое зерно кожи остаётся, чтобы кожа не выглядела пластиковой</source>
        <translation>How much to hide pores, dips and bumps. The fine grain of the skin stays so it doesn’t look plastic</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::QuickControlsView</name>
    <message>
        <source>Пульт</source>
        <translation>Quick controls</translation>
    </message>
    <message>
        <source>характер ретуши по вкусу</source>
        <translation>retouch to taste</translation>
    </message>
    <message>
        <source>Вернуть все ручки на 100%</source>
        <translation>Reset all dials to 100%</translation>
    </message>
    <message>
        <source>Общая</source>
        <translation>Overall</translation>
    </message>
    <message>
        <source>Кожа</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>Глаза и улыбка</source>
        <translation>Eyes and smile</translation>
    </message>
    <message>
        <source>Форма и фон</source>
        <translation>Shape and backdrop</translation>
    </message>
    <message>
        <source>Сила всей ретуши разом. 100% — как подобрали «Авто» и вы, влево — естественнее, вправо — сильнее. Дефекты кожи не убираются сильнее полной чистки</source>
        <translation>Strength of the whole retouch at once. 100% is what Auto and you set, left is more natural, right is stronger. Skin blemishes are never removed beyond a full cleanup</translation>
    </message>
    <message>
        <source>Все инструменты кожи вместе: дефекты, светотень, тон и блеск. Влево — живее и естественнее, вправо — глаже</source>
        <translation>All skin tools together: blemishes, light and shadow, tone and shine. Left is livelier and more natural, right is smoother</translation>
    </message>
    <message>
        <source>Белки, блеск глаз и белизна зубов вместе. Влево — естественнее, вправо — ярче</source>
        <translation>Eye whites, eye sparkle and teeth whitening together. Left is more natural, right is brighter</translation>
    </message>
    <message>
        <source>Объём лица, чистка фона и складки одежды вместе</source>
        <translation>Face contouring, backdrop cleanup and clothing wrinkles together</translation>
    </message>
    <message>
        <source>← мягче</source>
        <translation>← softer</translation>
    </message>
    <message>
        <source>сильнее →</source>
        <translation>stronger →</translation>
    </message>
    <message>
        <source>Пульт: %1</source>
        <translation>Quick controls: %1</translation>
    </message>
    <message>
        <source>Сейчас все инструменты этой группы выключены</source>
        <translation>All tools in this group are off right now</translation>
    </message>
    <message>
        <source>Двойной щелчок — 100%, Alt — точнее, прокрутка над ползунком — подстройка, щелчок по числу — ввести значение</source>
        <translation>Double-click for 100%, Alt for finer steps, scroll over the slider to fine-tune, click the number to enter a value</translation>
    </message>
    <message>
        <source>Пульт: все ручки на 100% · Ctrl+Z — вернуть</source>
        <translation>Quick controls: all dials at 100% · Ctrl+Z to undo</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolCardChrome</name>
    <message>
        <source>Вернуть настройки инструмента по умолчанию. Можно отменить — Ctrl+Z</source>
        <translation>Reset the tool’s settings to default. You can undo with Ctrl+Z</translation>
    </message>
    <message>
        <source>Сила</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>0 — инструмент выключен. Двойной щелчок — по умолчанию, Alt — точнее, прокрутка над ползунком — подстройка</source>
        <translation>0 turns the tool off. Double-click for the default, Alt for finer steps, scroll over the slider to fine-tune</translation>
    </message>
    <message>
        <source>выкл</source>
        <translation>off</translation>
    </message>
    <message>
        <source>%1, сила</source>
        <translation>%1, strength</translation>
    </message>
    <message>
        <source>Скрыть подсветку</source>
        <translation>Hide highlight</translation>
    </message>
    <message>
        <source>Подсветить на фото, где работает инструмент</source>
        <translation>Highlight where the tool works on the photo</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolCardView</name>
    <message>
        <source>Насколько начисто убирать найденные дефекты. 100 — полностью, меньше — дефект только приглушается и выглядит естественнее</source>
        <translation>How completely to remove the blemishes found. 100: fully; less: a blemish is only softened and looks more natural</translation>
    </message>
    <message>
        <source>Насколько выравнивать свет и тень на коже — как ручной Dodge &amp; Burn. Меньше — легко, больше — гладкая журнальная кожа</source>
        <translation>How much to even out light and shadow on the skin, like manual dodge &amp; burn. Lower: lightly; higher: smooth magazine skin</translation>
    </message>
    <message>
        <source>Насколько выравнивать цвет кожи: пятна, красноту и желтизну</source>
        <translation>How much to even out skin colour: patches, redness and yellowness</translation>
    </message>
    <message>
        <source>Насколько убирать жирный блеск. Здоровое сияние настраивается в тонких настройках</source>
        <translation>How much oily shine to remove. The healthy glow is set in the fine controls</translation>
    </message>
    <message>
        <source>Насколько очищать белки от красноты и желтизны</source>
        <translation>How much to clear redness and yellowness from the whites</translation>
    </message>
    <message>
        <source>Насколько подчёркивать рисунок и глубину радужки</source>
        <translation>How much to bring out the iris pattern and depth</translation>
    </message>
    <message>
        <source>Насколько убирать желтизну с зубов</source>
        <translation>How much yellowness to remove from teeth</translation>
    </message>
    <message>
        <source>Насколько подчёркивать объём: скулы, нос, подбородок</source>
        <translation>How much to bring out volume: cheekbones, nose, chin</translation>
    </message>
    <message>
        <source>Насколько чистить фон от пыли, пятен и складок</source>
        <translation>How much to clean dust, spots and folds from the backdrop</translation>
    </message>
    <message>
        <source>Насколько разглаживать складки и заломы одежды</source>
        <translation>How much to smooth folds and creases in clothing</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolColumnGroupHeader</name>
    <message>
        <source>Свернуть группу</source>
        <translation>Collapse group</translation>
    </message>
    <message>
        <source>Развернуть группу</source>
        <translation>Expand group</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolColumnStatusRow</name>
    <message>
        <source>Отменить (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Повторить (Ctrl+Shift+Z)</source>
        <translation>Redo (Ctrl+Shift+Z)</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolColumnView</name>
    <message>
        <source>кожа не найдена</source>
        <translation>no skin found</translation>
    </message>
    <message>
        <source>лиц не найдено</source>
        <translation>no faces found</translation>
    </message>
    <message>
        <source>человек не найден</source>
        <translation>no person found</translation>
    </message>
    <message>
        <source>Пересчитываем…</source>
        <translation>Recalculating…</translation>
    </message>
    <message>
        <source>Находим лица и кожу…</source>
        <translation>Finding faces and skin…</translation>
    </message>
    <message>
        <source>Фото не открылось</source>
        <translation>The photo did not open</translation>
    </message>
    <message>
        <source>Превью в реальном времени</source>
        <translation>Live preview</translation>
    </message>
    <message>
        <source>Выберите фото, чтобы начать</source>
        <translation>Choose a photo to begin</translation>
    </message>
    <message>
        <source>вкл %1 из %2</source>
        <translation>on %1 of %2</translation>
    </message>
    <message>
        <source>выкл</source>
        <translation>off</translation>
    </message>
    <message>
        <source>%1, включено %2 из %3</source>
        <translation>%1, %2 of %3 on</translation>
    </message>
    <message>
        <source>раскрыто</source>
        <translation>expanded</translation>
    </message>
    <message>
        <source>свёрнуто</source>
        <translation>collapsed</translation>
    </message>
    <message>
        <source>Станет доступно, когда фото откроется и получит свои настройки</source>
        <translation>Available once the photo opens and gets its own settings</translation>
    </message>
    <message>
        <source>Перенести выбранные инструменты этого фото на другие фото съёмки (Ctrl+Shift+S)</source>
        <translation>Copy this photo’s chosen tools to the other photos of the shoot (Ctrl+Shift+S)</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Синхронизировать</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>Сбросить всё</source>
        <translation>Reset all</translation>
    </message>
    <message>
        <source>— всё как надо</source>
        <translation>— just right</translation>
    </message>
    <message>
        <source>Анализирует фото и подбирает каждый инструмент (Ctrl+Shift+A)</source>
        <translation>Analyses the photo and tunes every tool (Ctrl+Shift+A)</translation>
    </message>
    <message>
        <source>Вернуть все инструменты к стандартным значениям (Ctrl+Shift+Backspace)</source>
        <translation>Return every tool to its default values (Ctrl+Shift+Backspace)</translation>
    </message>
    <message>
        <source>Настройки ретуши</source>
        <translation>Retouch settings</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::ToolColumnWelcome</name>
    <message>
        <source>Новые фото откроются с</source>
        <translation>New photos will open with</translation>
    </message>
    <message>
        <source>Выберите свой пресет — каждое фото сразу откроется с ним</source>
        <translation>Choose your preset — every photo will open with it right away</translation>
    </message>
    <message>
        <source>Как это работает</source>
        <translation>How it works</translation>
    </message>
    <message>
        <source>Добавьте фото</source>
        <translation>Add photos</translation>
    </message>
    <message>
        <source>Перетащите файлы или папку в окно — хоть тысячу снимков</source>
        <translation>Drag files or a folder into the window — even a thousand shots</translation>
    </message>
    <message>
        <source>Нажмите «Авто»</source>
        <translation>Press “Auto”</translation>
    </message>
    <message>
        <source>Программа найдёт лица и подберёт каждый инструмент</source>
        <translation>The program finds the faces and tunes every tool</translation>
    </message>
    <message>
        <source>Доведите по вкусу</source>
        <translation>Fine-tune to taste</translation>
    </message>
    <message>
        <source>Тонкие настройки, точечная кисть и шторка «до/после»</source>
        <translation>Fine controls, the spot brush and the before/after curtain</translation>
    </message>
    <message>
        <source>Сохраните</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>16 бит, исходный цветовой профиль и метаданные</source>
        <translation>16 bits, the original colour profile and metadata</translation>
    </message>
    <message>
        <source>Горячие клавиши</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>Добавить фото</source>
        <translation>Add photos</translation>
    </message>
    <message>
        <source>Шторка «до/после»</source>
        <translation>Before/after curtain</translation>
    </message>
    <message>
        <source>Пробел</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Удерживать — показать оригинал</source>
        <translation>Hold to show the original</translation>
    </message>
    <message>
        <source>Точечная кисть</source>
        <translation>Spot brush</translation>
    </message>
    <message>
        <source>Карта решений ИИ: что убрано и что оставлено</source>
        <translation>AI decision map: what was removed and what was kept</translation>
    </message>
    <message>
        <source>Масштаб 100% / вписать</source>
        <translation>Zoom 100% / fit</translation>
    </message>
    <message>
        <source>Отменить правку</source>
        <translation>Undo the edit</translation>
    </message>
    <message>
        <source>Сохранить мои настройки</source>
        <translation>Save my settings</translation>
    </message>
    <message>
        <source>Применить пресет</source>
        <translation>Apply a preset</translation>
    </message>
    <message>
        <source>Предыдущее и следующее фото</source>
        <translation>Previous and next photo</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::detail::CardTitleButton</name>
    <message>
        <source>Выключить инструмент</source>
        <translation>Turn tool off</translation>
    </message>
    <message>
        <source>Включить инструмент</source>
        <translation>Turn tool on</translation>
    </message>
    <message>
        <source>Щелчок по названию — выключить</source>
        <translation>Click the name to turn off</translation>
    </message>
    <message>
        <source>Щелчок по названию — включить</source>
        <translation>Click the name to turn on</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::detail::DisclosureButton</name>
    <message>
        <source>Подробнее: %1</source>
        <translation>More: %1</translation>
    </message>
    <message>
        <source>раскрыто</source>
        <translation>expanded</translation>
    </message>
    <message>
        <source>свёрнуто</source>
        <translation>collapsed</translation>
    </message>
    <message>
        <source>Скрыть тонкие настройки</source>
        <translation>Hide fine controls</translation>
    </message>
    <message>
        <source>Тонкие настройки</source>
        <translation>Fine controls</translation>
    </message>
    <message>
        <source>Подробнее</source>
        <translation>More</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::detail::LookCard</name>
    <message>
        <source>Лук</source>
        <translation>Look</translation>
    </message>
</context>
<context>
    <name>zr::ui::toolcolumn::detail::LookHeader</name>
    <message>
        <source>Цвет и лук</source>
        <translation>Colour and look</translation>
    </message>
    <message>
        <source>Свернуть группу</source>
        <translation>Collapse group</translation>
    </message>
    <message>
        <source>Развернуть группу</source>
        <translation>Expand group</translation>
    </message>
</context>
<context>
    <name>zr::ui::updates::UpdateBanner</name>
    <message>
        <source>Загружаем версию %1 — %2 из %3</source>
        <translation>Downloading version %1 — %2 of %3</translation>
    </message>
    <message>
        <source>Загружаем версию %1…</source>
        <translation>Downloading version %1…</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Готовим установку…</source>
        <translation>Preparing the installation…</translation>
    </message>
    <message>
        <source>Завершите работу программы, чтобы установить обновление</source>
        <translation>Quit the application to install the update</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Устанавливаем обновление…</source>
        <translation>Installing the update…</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Проверяем обновления…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>Доступна новая версия Zorvika Davurod AI %1</source>
        <translation>A new version of Zorvika Davurod AI is available: %1</translation>
    </message>
    <message>
        <source>Позже</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Версия %1 готова — перезапустите программу</source>
        <translation>Version %1 is ready — restart the application</translation>
    </message>
    <message>
        <source>Перезапустить</source>
        <translation>Restart</translation>
    </message>
</context>
<context>
    <name>zr::ui::updates::WhatsNewCard</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Изменилось</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>Что нового в %1</source>
        <translation>What’s new in %1</translation>
    </message>
</context>
</TS>
