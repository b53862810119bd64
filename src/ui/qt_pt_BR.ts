<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The Brazilian Portuguese of the few texts of Qt itself that the window shows: the buttons of
     its questions and the context menus of its text fields and scroll bars. The project's own
     translation (the program's license), compiled by Qt's lrelease into the executable. A Qt
     text missing here stays in English: add its context and source text as Qt's code writes them. -->
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>QPlatformTheme</name>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>&amp;Yes</source><translation>&amp;Sim</translation></message>
    <message><source>&amp;No</source><translation>&amp;Não</translation></message>
    <message><source>Cancel</source><translation>Cancelar</translation></message>
    <message><source>Close</source><translation>Fechar</translation></message>
</context>
<context>
    <name>QLineEdit</name>
    <message><source>&amp;Undo</source><translation>&amp;Desfazer</translation></message>
    <message><source>&amp;Redo</source><translation>&amp;Refazer</translation></message>
    <message><source>Cu&amp;t</source><translation>Recor&amp;tar</translation></message>
    <message><source>&amp;Copy</source><translation>&amp;Copiar</translation></message>
    <message><source>&amp;Paste</source><translation>Co&amp;lar</translation></message>
    <message><source>Delete</source><translation>Excluir</translation></message>
    <message><source>Select All</source><translation>Selecionar tudo</translation></message>
</context>
<context>
    <name>QWidgetTextControl</name>
    <message><source>&amp;Undo</source><translation>&amp;Desfazer</translation></message>
    <message><source>&amp;Redo</source><translation>&amp;Refazer</translation></message>
    <message><source>Cu&amp;t</source><translation>Recor&amp;tar</translation></message>
    <message><source>&amp;Copy</source><translation>&amp;Copiar</translation></message>
    <message><source>Copy &amp;Link Location</source><translation>Copiar o endereço do &amp;link</translation></message>
    <message><source>&amp;Paste</source><translation>Co&amp;lar</translation></message>
    <message><source>Delete</source><translation>Excluir</translation></message>
    <message><source>Select All</source><translation>Selecionar tudo</translation></message>
</context>
<context>
    <name>QScrollBar</name>
    <message><source>Scroll here</source><translation>Rolar até aqui</translation></message>
    <message><source>Left edge</source><translation>Borda esquerda</translation></message>
    <message><source>Top</source><translation>Topo</translation></message>
    <message><source>Right edge</source><translation>Borda direita</translation></message>
    <message><source>Bottom</source><translation>Fim</translation></message>
    <message><source>Page left</source><translation>Página à esquerda</translation></message>
    <message><source>Page up</source><translation>Página acima</translation></message>
    <message><source>Page right</source><translation>Página à direita</translation></message>
    <message><source>Page down</source><translation>Página abaixo</translation></message>
    <message><source>Scroll left</source><translation>Rolar para a esquerda</translation></message>
    <message><source>Scroll up</source><translation>Rolar para cima</translation></message>
    <message><source>Scroll right</source><translation>Rolar para a direita</translation></message>
    <message><source>Scroll down</source><translation>Rolar para baixo</translation></message>
</context>
</TS>
