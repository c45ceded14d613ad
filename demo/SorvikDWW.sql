======================================================================================================================================================
Name=Lagerbestände aus den Lagerbewegungen neu berechnen
[SQL]
-- Der Bestand jedes Artikels ist die Summe seiner Lagerbewegungen.
update Artikel a set a.Bestand = coalesce((select sum(l.Menge) from Lagerbewegung l where l.ArtikelID = a.ID), 0)
  where a.Bestand <> coalesce((select sum(l.Menge) from Lagerbewegung l where l.ArtikelID = a.ID), 0);
======================================================================================================================================================
Name=Verwaiste Lagerbewegungen entfernen
Condition=select (count(*) > 0) as res from Lagerbewegung l where not exists (select 1 from Artikel a where a.ID = l.ArtikelID)
[SQL]
delete from Lagerbewegung l where not exists (select 1 from Artikel a where a.ID = l.ArtikelID);
======================================================================================================================================================
Name=Index IDX_VORGANG_DATUM neu aufbauen
Condition=select (coalesce(i.RDB$INDEX_INACTIVE, 0) <> 0) as res from RDB$INDICES i where i.RDB$INDEX_NAME = 'IDX_VORGANG_DATUM'
[SQL]
-- Beim Einschalten baut Firebird den Index vollständig neu auf.
alter index IDX_VORGANG_DATUM active;
======================================================================================================================================================
Name=Generator GEN_VORGANG_ID hinter den höchsten Schlüssel setzen
Condition=select (gen_id(GEN_VORGANG_ID, 0) < coalesce((select max(ID) from Vorgang), 0)) as res from RDB$DATABASE
[SQL]
set term ^ ;
execute block as
  declare hoechster integer;
begin
  select coalesce(max(ID), 0) from Vorgang into :hoechster;
  execute statement 'alter sequence GEN_VORGANG_ID restart with ' || hoechster;
end^
set term ; ^
