// Editing the catalogue in the artist tree and the disc list: commands and their enabling,
// label editing, cut, copy and paste, deletion, the pending cut or copy when its records go,
// the unsaved-change question and the XML commands.

#include <QtTest>
#include <QtWidgets>

#include "editsupport.h"
#include "io/crunoxml.h"

class TestEdit final : public QObject {
  Q_OBJECT

 private:
  RUNOTestFolders m_folders;
  std::unique_ptr<CEditWindow> w;

  QWidget* Pane(const QString& name) const {
    return name == "tree" ? static_cast<QWidget*>(w->Tree()) : static_cast<QWidget*>(w->Discs());
  }
  // The open label edit box of the tree.
  QLineEdit* Editor() const {
    for (QLineEdit* edit : w->Tree()->findChildren<QLineEdit*>())
      if (edit->isVisible()) return edit;
    return nullptr;
  }

 private slots:
  void init() {
    w = std::make_unique<CEditWindow>(m_folders);
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
  }
  void cleanup() { w.reset(); }

  void rootProtections_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("onRoot");
    QTest::addColumn<bool>("onArtist");
    QTest::newRow("cut") << int(ID_EDIT_CUT) << false << true;
    QTest::newRow("copy") << int(ID_EDIT_COPY) << false << true;
    QTest::newRow("edit") << int(ID_EDIT_ITEM) << false << true;
    QTest::newRow("delete") << int(ID_DELETE_ITEM) << false << true;
    QTest::newRow("add disc") << int(ID_ADD_DISC) << false << true;
    QTest::newRow("add artist") << int(ID_ADD_ARTIST) << true << true;
    QTest::newRow("import") << int(ID_IMPORT_XML) << true << true;
    QTest::newRow("export") << int(ID_EXPORT_XML) << true << true;
    QTest::newRow("paste, nothing pending") << int(ID_EDIT_PASTE) << false << false;
  }
  void rootProtections() {
    QFETCH(int, command);
    QFETCH(bool, onRoot);
    QFETCH(bool, onArtist);
    w->Select("CD");
    QCOMPARE(w->Enabled(w->Tree(), command), onRoot);
    w->Select("Beta");
    QCOMPARE(w->Enabled(w->Tree(), command), onArtist);
  }

  void rootLabelNotEditable() {
    w->Select("CD");
    w->Tree()->EditLabel(w->Tree()->GetRootItem());
    QVERIFY(!w->Tree()->IsEditingLabel());
    w->Tree()->editItem(w->Tree()->GetRootItem());
    QVERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->Tree()->GetRootItem()->text(0), QString("CD"));
  }

  void newArtistIsNamedInPlace() {
    w->Select("alpha");
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QTreeWidgetItem* alpha = w->Item("alpha");
    QVERIFY(alpha->isExpanded());
    QCOMPARE(CEditWindow::Labels(alpha), (QStringList{"Inner", "新しいフォルダ"}));
    QVERIFY(w->Tree()->IsEditingLabel());
    QVERIFY(w->doc.IsModified());
    QLineEdit* edit = Editor();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("新しいフォルダ"));
    edit->selectAll();
    QTest::keyClicks(edit, "Aardvark");
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    // Renamed and moved to its sorted place.
    QCOMPARE(CEditWindow::Labels(alpha), (QStringList{"Aardvark", "Inner"}));
    QCOMPARE(CEditWindow::SubNames(w->Artist("alpha")), (QStringList{"Inner", "Aardvark"}));
    QCOMPARE(w->Tree()->GetCurrentItem(), alpha);
  }

  void cancelledNewArtistKeepsDefaultName() {
    w->Select("Beta");
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QVERIFY(Editor());
    QTest::keyClicks(Editor(), "X");
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QCOMPARE(CEditWindow::SubNames(w->Artist("Beta")), QStringList{"新しいフォルダ"});
  }

  // New while a name is being typed: the typed name counts as a change (the question is
  // asked) and lands on its artist before the catalogue goes.
  void newWhileRenamingAsksAndReplacesSafely() {
    w->Select("zeta");
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    QTest::keyClicks(Editor(), "Q");
    w->doc.SetModifiedFlag(false);
    w->reporter.answer = answerNo;
    w->frame->GetAction(ID_FILE_NEW)->trigger();
    QVERIFY(!w->reporter.messages.empty());
    QCOMPARE(w->reporter.messages.back().buttons, RUNOMessage::buttonsYesNoCancel);
    QVERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->doc.GetRoot()->GetSubArtistCount(), std::size_t{0});
  }

  void renameToEmpty() {
    w->Select("Beta");
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    Editor()->clear();
    QTest::keyClick(Editor(), Qt::Key_Enter);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->Tree()->GetCurrentItem()->text(0), QString());
    QCOMPARE(CRUNOArtistTree::GetArtist(w->Tree()->GetCurrentItem())->GetName(), std::string());
    QCOMPARE(CEditWindow::Labels(w->Tree()->GetRootItem()), (QStringList{"", "alpha", "zeta"}));
  }

  void keysGoToTheEditBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "eta";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "Beta";
    QTest::newRow("F6") << int(Qt::Key_F6) << "Beta";
  }
  void keysGoToTheEditBox() {
    QFETCH(int, key);
    QFETCH(QString, text);
    w->Select("Beta");
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QLineEdit* edit = Editor();
    QVERIFY(edit);
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key(key));
    // The artist and the pane stay; only the text changed.
    QVERIFY(w->Tree()->IsEditingLabel());
    QCOMPARE(w->frame->GetActiveView(), w->Tree());
    QCOMPARE(edit->text(), text);
    QVERIFY(w->Item("Beta"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(w->Artist("Beta")->GetName(), std::string("Beta"));
  }

  void deleteRemovesSubtree() {
    w->Select("Deep");
    CRUNOArtist* root = w->doc.GetRoot();
    w->Select("alpha");
    w->Run(w->Tree(), ID_DELETE_ITEM);
    QVERIFY(!w->Item("alpha") && !w->Item("Inner") && !w->Item("Deep"));
    QCOMPARE(CEditWindow::SubNames(root), (QStringList{"zeta", "Beta"}));
    // The selection moved to the next item and the disc list followed.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item("Beta"));
    QCOMPARE(w->Discs()->GetArtist(), w->Artist("Beta"));
    QCOMPARE(w->Discs()->rowCount(), 0);
    QVERIFY(w->doc.IsModified());
  }

  void deleteOfSelectedChildViaContextMenu() {
    // The selection sits inside the subtree that the context menu deletes.
    w->Select("Deep");
    w->ContextMenuAt(w->PointOf("alpha"));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item("alpha"));
    w->Run(w->Tree(), ID_CONTEXT_DELETE);
    QVERIFY(!w->Item("alpha"));
    QVERIFY(w->Tree()->GetCurrentItem());
    QCOMPARE(w->Discs()->GetArtist(), CRUNOArtistTree::GetArtist(w->Tree()->GetCurrentItem()));
  }

  void copyPasteMakesIndependentCopies() {
    w->Select("alpha");
    w->Run(w->Tree(), ID_EDIT_COPY);
    w->Select("zeta");
    w->Run(w->Tree(), ID_EDIT_PASTE);
    w->Run(w->Tree(), ID_EDIT_PASTE);
    QCOMPARE(CEditWindow::SubNames(w->Artist("zeta")), (QStringList{"alpha", "alpha"}));
    QCOMPARE(CEditWindow::Labels(w->Item("zeta")), (QStringList{"alpha", "alpha"}));
    QTreeWidgetItem* copy = w->Item("zeta")->child(0);
    CRUNOArtist* copied = CRUNOArtistTree::GetArtist(copy);
    QCOMPARE(CEditWindow::DiscTitles(copied), (QStringList{"Second Disc", "First Disc", "Empty Disc"}));
    QCOMPARE(CEditWindow::Labels(copy->child(0)), QStringList{"Deep"});
    // Changing the copy leaves the source alone.
    copied->SetName("changed");
    CEditWindow::SubNames(copied);
    copied->GetNext(*std::make_unique<CRUNOArtist::DiscPosition>(copied->GetFirstDiscPosition()))->SetTitle("x");
    CRUNOArtist* source = w->Artist("alpha");
    QCOMPARE(source->GetName(), std::string("alpha"));
    QCOMPARE(CEditWindow::DiscTitles(source).first(), QString("Second Disc"));
    QVERIFY(w->Enabled(w->Tree(), ID_EDIT_PASTE));
  }

  void cutPasteMoves_data() {
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("target");
    QTest::newRow("below the root") << "alpha"
                                    << "zeta";
    QTest::newRow("deeper") << "Inner"
                            << "Beta";
    QTest::newRow("deepest, onto the root") << "Deep"
                                            << "CD";
    QTest::newRow("onto its own parent") << "Deep"
                                         << "Inner";
  }
  void cutPasteMoves() {
    QFETCH(QString, cut);
    QFETCH(QString, target);
    w->Select(cut);
    w->Run(w->Tree(), ID_EDIT_CUT);
    // Nothing moves before the paste.
    QVERIFY(w->Item(cut));
    w->Select(target);
    QVERIFY(w->Enabled(w->Tree(), ID_EDIT_PASTE));
    w->Run(w->Tree(), ID_EDIT_PASTE);
    const QList<QTreeWidgetItem*> found = w->Tree()->findItems(cut, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->parent(), w->Item(target));
    QCOMPARE(CRUNOArtistTree::GetArtist(found.first())->GetParent(), w->Artist(target));
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_PASTE));
  }

  void pasteRefusals_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("artist onto itself") << "alpha"
                                        << "alpha" << false;
    QTest::newRow("artist onto its child") << "alpha"
                                           << "Inner" << false;
    QTest::newRow("artist onto its grandchild") << "alpha"
                                                << "Deep" << false;
    QTest::newRow("artist onto its parent") << "Inner"
                                            << "alpha" << true;
    QTest::newRow("artist onto the root") << "alpha"
                                          << "CD" << true;
    QTest::newRow("discs onto the root") << "discs"
                                         << "CD" << false;
    QTest::newRow("discs onto their artist") << "discs"
                                             << "alpha" << false;
    QTest::newRow("discs onto another artist") << "discs"
                                               << "Deep" << true;
  }
  void pasteRefusals() {
    QFETCH(QString, held);
    QFETCH(QString, target);
    QFETCH(bool, enabled);
    if (held == "discs") {
      w->Select("alpha");
      w->SelectRows({0, 1});
      w->Run(w->Discs(), ID_EDIT_COPY);
    } else {
      w->Select(held);
      w->Run(w->Tree(), ID_EDIT_COPY);
    }
    w->Select(target);
    QCOMPARE(w->Enabled(w->Tree(), ID_EDIT_PASTE), enabled);
    // The same rule through the context menu, opened on the target while another is current.
    w->Select(target == "zeta" ? "Beta" : "zeta");
    w->ContextMenuAt(w->PointOf(target));
    QCOMPARE(w->Enabled(w->Tree(), ID_CONTEXT_PASTE), enabled);
  }

  void contextItemAndCurrentItem() {
    w->Select("Beta");
    w->ContextMenuAt(w->PointOf("zeta"));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item("zeta"));
    w->Run(w->Tree(), ID_CONTEXT_ADD_ARTIST);
    QCOMPARE(CEditWindow::SubNames(w->Artist("zeta")), QStringList{"新しいフォルダ"});
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item("Beta"));
    // Over empty space the menu acts on the current item.
    w->ContextMenuAt(QPoint(5, w->Tree()->viewport()->height() - 3));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item("Beta"));
  }

  void rightClickKeepsSelection() {
    w->Select("Beta");
    QSignalSpy spy(w->Tree(), &QTreeWidget::currentItemChanged);
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QTest::mouseClick(w->Tree()->viewport(), Qt::RightButton, {}, w->PointOf("zeta"));
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item("Beta"));
    QCOMPARE(spy.count(), 0);
  }

  void discCopyPaste() {
    w->Select("alpha");
    w->SelectRows({0, 2});
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_ITEM));
    w->Run(w->Discs(), ID_EDIT_COPY);
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
    w->Select("zeta");
    w->Run(w->Discs(), ID_EDIT_PASTE);
    w->Run(w->Discs(), ID_CONTEXT_PASTE);
    CRUNOArtist* zeta = w->Artist("zeta");
    QCOMPARE(CEditWindow::DiscTitles(zeta),
             (QStringList{"Zeta Disc", "Second Disc", "Empty Disc", "Second Disc", "Empty Disc"}));
    QCOMPARE(w->RowTitles(), CEditWindow::DiscTitles(zeta));
    QCOMPARE(w->Discs()->GetDisc(1)->GetTrackCount(), std::size_t(2));
    w->Discs()->GetDisc(1)->SetTitle("changed");
    QCOMPARE(CEditWindow::DiscTitles(w->Artist("alpha")), (QStringList{"Second Disc", "First Disc", "Empty Disc"}));
    QVERIFY(w->doc.IsModified());
  }

  void discCutPasteMoves_data() {
    QTest::addColumn<QString>("pane");
    QTest::newRow("paste in the disc list") << "discs";
    QTest::newRow("paste in the tree") << "tree";
  }
  void discCutPasteMoves() {
    QFETCH(QString, pane);
    w->Select("alpha");
    w->SelectRows({0, 2});
    w->Run(w->Discs(), ID_CONTEXT_CUT);
    QCOMPARE(w->RowTitles(), (QStringList{"Second Disc", "First Disc", "Empty Disc"}));
    w->Select("Beta");
    w->Run(Pane(pane), ID_EDIT_PASTE);
    QCOMPARE(CEditWindow::DiscTitles(w->Artist("Beta")), (QStringList{"Second Disc", "Empty Disc"}));
    QCOMPARE(CEditWindow::DiscTitles(w->Artist("alpha")), QStringList{"First Disc"});
    QCOMPARE(w->RowTitles(), (QStringList{"Second Disc", "Empty Disc"}));
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
  }

  void deleteSelectedDiscs() {
    w->Select("alpha");
    w->Discs()->selectAll();
    w->Run(w->Discs(), ID_DELETE_ITEM);
    QCOMPARE(w->Discs()->rowCount(), 0);
    QCOMPARE(w->Artist("alpha")->GetDiscCount(), std::size_t(0));
    QVERIFY(w->doc.IsModified());
  }

  void pendingCutOrCopyGoesWithItsRecords_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("destroy");
    QTest::newRow("artist, artist deleted") << "alpha"
                                            << "delete alpha";
    QTest::newRow("deep artist, ancestor deleted") << "Deep"
                                                   << "delete alpha";
    QTest::newRow("discs, artist deleted") << "discs"
                                           << "delete alpha";
    QTest::newRow("discs, discs deleted") << "discs"
                                          << "delete discs";
    QTest::newRow("artist, new catalogue") << "Inner"
                                           << "new";
    QTest::newRow("root's discs, open") << "root discs"
                                        << "open";
  }
  void pendingCutOrCopyGoesWithItsRecords() {
    QFETCH(QString, held);
    QFETCH(QString, destroy);
    if (held == "discs" || held == "root discs") {
      w->Select(held == "discs" ? "alpha" : "CD");
      w->SelectRows({0});
      w->Run(w->Discs(), ID_EDIT_CUT);
    } else {
      w->Select(held);
      w->Run(w->Tree(), ID_EDIT_COPY);
    }
    QVERIFY(w->Transfer()->kind != CRUNOTransfer::KIND_NONE);
    if (destroy == "delete alpha") {
      w->Select("alpha");
      w->Run(w->Tree(), ID_DELETE_ITEM);
    } else if (destroy == "delete discs") {
      w->SelectRows({0});
      w->Run(w->Discs(), ID_DELETE_ITEM);
    } else if (destroy == "new") {
      w->Run(w->Tree(), ID_FILE_NEW);
    } else {
      w->fileAnswers << w->path;
      w->Run(w->Tree(), ID_FILE_OPEN);
    }
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    w->Select("CD");
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_PASTE));
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
  }

  void otherDeletionKeepsPendingCopy() {
    w->Select("zeta");
    w->Run(w->Tree(), ID_EDIT_COPY);
    w->Select("alpha");
    w->Run(w->Tree(), ID_DELETE_ITEM);
    QCOMPARE(w->Transfer()->object, w->Artist("zeta"));
  }

  void changesMarkModified_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("modified");
    for (const char* change :
         {"add artist", "rename", "delete", "paste", "disc paste", "disc delete", "disc dialog OK", "import"})
      QTest::newRow(change) << change << true;
    for (const char* change : {"cut", "copy", "disc dialog Cancel", "export", "failed import"})
      QTest::newRow(change) << change << false;
  }
  void changesMarkModified() {
    QFETCH(QString, change);
    QFETCH(bool, modified);
    QVERIFY(!w->doc.IsModified());
    w->Select("alpha");
    const QString xml = m_folders.Path("mark.xml");
    if (change == "add artist") {
      w->Run(w->Tree(), ID_ADD_ARTIST);
      QTest::keyClick(Editor(), Qt::Key_Escape);
    } else if (change == "rename") {
      w->Tree()->OnEndLabelEdit(w->Item("alpha"), "omega");
    } else if (change == "delete") {
      w->Run(w->Tree(), ID_DELETE_ITEM);
    } else if (change == "paste" || change == "cut" || change == "copy") {
      w->Run(w->Tree(), change == "cut" ? ID_EDIT_CUT : ID_EDIT_COPY);
      if (change == "paste") {
        w->Select("Beta");
        w->Run(w->Tree(), ID_EDIT_PASTE);
      }
    } else if (change == "disc paste") {
      w->SelectRows({0});
      w->Run(w->Discs(), ID_EDIT_COPY);
      w->Select("Beta");
      w->Run(w->Discs(), ID_EDIT_PASTE);
    } else if (change == "disc delete") {
      w->SelectRows({1});
      w->Run(w->Discs(), ID_DELETE_ITEM);
    } else if (change.startsWith("disc dialog")) {
      const bool ok = change.endsWith("OK");
      w->SelectRows({1});
      WhenModalWith("titleEdit", [ok](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("titleEdit")->setText("Retitled");
        dialog->findChild<QPushButton*>(ok ? "okButton" : "cancelButton")->click();
      });
      w->Run(w->Discs(), ID_EDIT_ITEM);
      QCOMPARE(w->RowTitles().at(1), QString(ok ? "Retitled" : "First Disc"));
    } else if (change == "export") {
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_EXPORT_XML);
      QVERIFY(QFile::exists(xml));
    } else if (change.endsWith("import")) {
      QFile file(xml);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(change == "import" ? "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ARTIST>x\n</ARTIST>"
                                    : "<ARTIST>");
      file.close();
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_IMPORT_XML);
    }
    QCOMPARE(w->doc.IsModified(), modified);
  }

  void unsavedChangesQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    for (const char* command : {"new", "open", "recent", "close"}) {
      QTest::addRow("%s, No", command) << command << int(answerNo) << true;
      QTest::addRow("%s, Cancel", command) << command << int(answerCancel) << false;
      QTest::addRow("%s, Yes", command) << command << int(answerYes) << true;
    }
  }
  void unsavedChangesQuestion() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString other = WriteSampleCatalogue(m_folders.Path("other.runo"));
    w->recent.Add(other);
    w->Select("Beta");
    w->Run(w->Tree(), ID_DELETE_ITEM);
    QVERIFY(w->doc.IsModified());
    w->reporter.answer = answer;
    if (command == "new") {
      w->Run(w->Tree(), ID_FILE_NEW);
    } else if (command == "open") {
      w->fileAnswers << other;
      w->Run(w->Tree(), ID_FILE_OPEN);
    } else if (command == "recent") {
      w->Run(w->Tree(), ID_FILE_MRU_FILE1);
    } else {
      w->frame->close();
    }
    QCOMPARE(w->reporter.messages.size(), std::size_t(1));
    const RUNOMessage& asked = w->reporter.messages.front();
    QCOMPARE(QString::fromStdString(asked.text), QString("sample.runo への変更を保存しますか?"));
    QCOMPARE(asked.buttons, RUNOMessage::buttonsYesNoCancel);
    if (command == "close") {
      QCOMPARE(w->frame->isVisible(), !replaced);
    } else {
      const bool fresh = command == "new" ? w->doc.GetRoot()->GetSubArtistCount() == 0
                                          : RUNOText::PathFromNative(w->doc.GetPathName()) == other;
      QCOMPARE(fresh, replaced);
      QCOMPARE(w->doc.IsModified(), !replaced);
    }
    // Yes saved the change first.
    std::unique_ptr<CRUNOArtist> saved = RUNOCatalogueFile::Read(QFile::encodeName(w->path).toStdString());
    QCOMPARE(CEditWindow::SubNames(saved.get()).contains("Beta"), answer != answerYes);
  }

  void untitledQuestionAndCleanDocument() {
    // A clean catalogue asks nothing.
    w->Run(w->Tree(), ID_FILE_NEW);
    QVERIFY(w->reporter.messages.empty());
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    w->reporter.answer = answerCancel;
    w->Run(w->Tree(), ID_FILE_NEW);
    QCOMPARE(w->reporter.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(w->reporter.messages.front().text), QString("新規 への変更を保存しますか?"));
    QCOMPARE(w->doc.GetRoot()->GetSubArtistCount(), std::size_t(1));
    // The caption shows nothing extra for the change.
    QCOMPARE(w->frame->windowTitle(), QString("CD 管理ツール"));
  }

  void exportFromTreeAndImport() {
    const QString xml = m_folders.Path("alpha.xml");
    w->Select("alpha");
    w->fileAnswers << xml;
    w->Run(w->Tree(), ID_EXPORT_XML);
    QVERIFY(QFile::exists(xml));
    w->Select("Beta");
    w->fileAnswers << xml;
    w->Run(w->Tree(), ID_IMPORT_XML);
    QVERIFY(w->reporter.messages.empty());
    CRUNOArtist* beta = nullptr;
    for (auto pos = w->doc.GetRoot()->GetFirstSubArtistPosition(); pos;) {
      CRUNOArtist* a = w->doc.GetRoot()->GetNext(pos);
      if (a->GetName() == "Beta") beta = a;
    }
    QVERIFY(beta);
    QCOMPARE(CEditWindow::SubNames(beta), QStringList{"alpha"});
    CRUNOArtist* copy =
        beta->GetNext(*std::make_unique<CRUNOArtist::ArtistPosition>(beta->GetFirstSubArtistPosition()));
    QCOMPARE(CEditWindow::DiscTitles(copy), (QStringList{"Second Disc", "First Disc", "Empty Disc"}));
    QCOMPARE(CEditWindow::SubNames(copy), QStringList{"Inner"});
    // The tree was rebuilt: the root is selected again.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Tree()->GetRootItem());
  }

  void exportSelectedDiscs() {
    const QString xml = m_folders.Path("discs.xml");
    w->Select("alpha");
    w->SelectRows({0, 2});
    w->fileAnswers << xml;
    w->Run(w->Discs(), ID_EXPORT_XML);
    CRUNOArtist target;
    RUNOXml::Import(target, QFile::encodeName(xml).toStdString());
    CRUNOArtist* read =
        target.GetNext(*std::make_unique<CRUNOArtist::ArtistPosition>(target.GetFirstSubArtistPosition()));
    QCOMPARE(read->GetName(), std::string("alpha"));
    QCOMPARE(CEditWindow::DiscTitles(read), (QStringList{"Second Disc", "Empty Disc"}));
    QCOMPARE(read->GetSubArtistCount(), std::size_t(0));
    QCOMPARE(CEditWindow::DiscTitles(w->Artist("alpha")).size(), 3);
  }

  void xmlFailuresAndCancel_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("boxShown");
    QTest::newRow("import, cancelled") << int(ID_IMPORT_XML) << "" << false;
    QTest::newRow("import, missing file") << int(ID_IMPORT_XML) << "missing.xml" << true;
    QTest::newRow("import, truncated file") << int(ID_IMPORT_XML) << "bad.xml" << true;
    QTest::newRow("import, a folder") << int(ID_IMPORT_XML) << QStringLiteral(".") << true;
    QTest::newRow("export, cancelled") << int(ID_EXPORT_XML) << "" << false;
    QTest::newRow("export, unwritable folder") << int(ID_EXPORT_XML) << "nofolder/out.xml" << true;
  }
  void xmlFailuresAndCancel() {
    QFETCH(int, command);
    QFETCH(QString, file);
    QFETCH(bool, boxShown);
    QFile bad(m_folders.Path("bad.xml"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<?xml version=\"1.0\"?><ARTIST>cut<DISC><TITLE>");
    bad.close();
    w->Select("alpha");
    w->Item("alpha")->setExpanded(true);
    w->fileAnswers << (file.isEmpty() ? QString() : m_folders.Path(file));
    w->Run(w->Tree(), command);
    QCOMPARE(w->reporter.messages.size(), std::size_t(boxShown ? 1 : 0));
    if (boxShown) {
      const RUNOMessage& box = w->reporter.messages.front();
      QCOMPARE(box.text, std::string("error"));
      QCOMPARE(box.caption, std::string("error"));
      QCOMPARE(box.icon, RUNOMessage::iconStop);
      QCOMPARE(box.buttons, RUNOMessage::buttonsOK);
    }
    // Nothing changed and the tree was not rebuilt.
    QCOMPARE(CEditWindow::SubNames(w->Artist("alpha")), QStringList{"Inner"});
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item("alpha"));
    QVERIFY(!w->doc.IsModified());
  }
};

QTEST_MAIN(TestEdit)
#include "tst_edit.moc"
