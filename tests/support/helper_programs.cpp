// Linked into every test program: the workbook reader's child program is
// the one of this build, also when a test runs outside ctest.
#include <QByteArray>
#include <QtGlobal>

namespace {

void UseBuiltHelperPrograms()
{
    if (!qEnvironmentVariableIsSet("KWFAST_XLS_READER"))
        qputenv("KWFAST_XLS_READER", QByteArray(KWFAST_XLS_READER_BUILT));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(UseBuiltHelperPrograms)
