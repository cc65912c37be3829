<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>lumeth::MenuItemObjects</name>
    <message>
        <location filename="../navbar/MenuItemObjects.cpp" line="+26"/>
        <source>MenuItemObjects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>MenuItemCaption:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuItemKey:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuItemTag:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuItemPicture:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Open Picture (bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>IconFiles(*.ico)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lumeth::MenuObjects</name>
    <message>
        <location filename="../navbar/MenuObjects.cpp" line="+8"/>
        <source>MenuObjects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>MenuCaption:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuItemCur:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuItemsMax:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lumeth::Menues</name>
    <message>
        <location filename="../navbar/Menues.cpp" line="+8"/>
        <source>Menues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>MenuCur:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenusMax:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MenuStartup:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lumeth::Navrix_Control</name>
    <message>
        <location filename="../navbar/NavBarAccessible.cpp" line="+48"/>
        <location filename="../designer/NavBarDesignerPlugin.cpp" line="+32"/>
        <source>Navigation bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../navbar/Navrix_Control.cpp" line="+670"/>
        <source>The current item must be between 0 and MenuItemsMax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../designer/NavBarDesignerPlugin.cpp" line="+5"/>
        <source>A vertical bar of menus, each a caption button over its items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../designer/NavBarTaskMenu.cpp" line="+12"/>
        <source>Edit Menus and Items...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lumeth::PropertyPageDialog</name>
    <message>
        <location filename="../navbar/PropertyPageDialog.cpp" line="+17"/>
        <source>Property Pages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
