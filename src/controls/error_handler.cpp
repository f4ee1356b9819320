/*
 * Turns a rethrown exception into what the user sees. A database error with a known condition, or
 * a conversion error with a known kind, gets a fixed Chinese message. Other database and
 * conversion errors show their details. Other KWErrors, standard exceptions and unknown throws go
 * to the error box, and SilentAbort shows nothing. An outer catch-all surrounds all of it, so a
 * failure while showing a message ends here too.
 */
#include "controls/error_handler.h"

#include "data/errors.h"
#include "data/helpers.h"

namespace {

QString translatedMessage(DatabaseError::Condition condition)
{
    using C = DatabaseError::Condition;
    switch (condition) {
    case C::ReferencedRow:
        return QStringLiteral("其它的数据库表中存在对该纪录的引用,纪录不能删除");
    case C::CannotOpen:
        return QStringLiteral("数据库打开过程发生错误");
    case C::DuplicateKey:
        return QStringLiteral("数据库主键重复");
    case C::RowChanged:
        return QStringLiteral("数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据");
    case C::ValueTooLong:
        return QStringLiteral("数据太大,不能保存数据");
    case C::TableInUse:
        return QStringLiteral("有未关闭的数据表");
    case C::Other:
        break;
    }
    // Other gives an empty text, which tells showDatabaseError to fall back to the general notice
    // and the details.
    return {};
}

void showDatabaseError(const DatabaseError& error)
{
    const QString translated = translatedMessage(error.condition());
    if (!translated.isEmpty()) {
        ShowMsg(translated);
        return;
    }
    // Two boxes appear: a general notice, then the class name, engine code and engine message.
    ShowMsg(QStringLiteral("数据库操作错误"));
    ShowErrorMsg(QString::fromLatin1(error.className()) + QStringLiteral(":ErrorCode: (") +
                 error.engineCode() + QStringLiteral(")\t") + error.message() + QLatin1Char('\r'));
}

void showConvertError(const ConvertError& error)
{
    switch (error.kind()) {
    case ConvertError::Kind::InvalidDate:
        ShowMsg(InvalidDateMessage());
        return;
    case ConvertError::Kind::FormatMismatch:
        ShowMsg(QStringLiteral("指定的格式与参数类型不匹配!"));
        return;
    case ConvertError::Kind::Other:
        break;
    }
    // Other kinds show the error's own message unchanged.
    ShowMsg(error.message());
}

} // namespace

void HandleAppException(QObject* sender, std::exception_ptr error)
{
    Q_UNUSED(sender);
    try {
        try {
            // The handlers are tried in order, so where one of the listed types derives from
            // another, the earlier and more specific handler wins.
            std::rethrow_exception(error);
        } catch (const SilentAbort&) {
        } catch (const DatabaseError& e) {
            showDatabaseError(e);
        } catch (const ConvertError& e) {
            showConvertError(e);
        } catch (const KWError& e) {
            ShowErrorMsg(QString::fromLatin1(e.className()) + QLatin1Char(':') + e.message());
        } catch (const std::exception& e) {
            // what() is decoded with the local 8-bit codec.
            ShowErrorMsg(QStringLiteral("Exception:") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowErrorMsg(QStringLiteral("Exception:未知错误"));
        }
    } catch (...) {
        // A failing message box must not take the program down with it.
    }
}
