#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// QProcess runs its children through the application's event machinery.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[8] = "e2e";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};

::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
