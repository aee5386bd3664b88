// The editor shell: construction, sizes and the drawer.
#include "EditorFixture.h"

using ShellTest = EditorFixture;

TEST_F(ShellTest, OpensAtNormalSize) {
    EXPECT_EQ(editor->getWidth(), kEditorW);
}
