#include <gtest/gtest.h>

#include <QFile>

// The program's resource bundle holds the start-up picture at its fixed path.
TEST(ResourceBundle, HoldsTheStartUpPicture) {
    QFile picture(QStringLiteral(":/images/resources/images/StartUi.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));  // JPEG start of image
    EXPECT_TRUE(bytes.endsWith("\xFF\xD9"));        // and its end
}
