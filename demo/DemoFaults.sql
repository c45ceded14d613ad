-- The faults of the demo tenant, as an interrupted program run or a crash leaves them:
-- stock totals that no longer match their movements, movements of deleted articles, an
-- index switched off and never rebuilt, and a generator behind the highest key.

update Artikel set Bestand = 99 where ID = 1;
update Artikel set Bestand = -4 where ID = 3;
delete from Artikel where ID = 4;
insert into Vorgang (ID, Datum, Kunde, Betrag) values (6, '2024-03-11', 'Gärtnerei Lindholm', 640.00);
insert into Vorgang (ID, Datum, Kunde, Betrag) values (7, '2024-03-18', 'Café am Markt', 112.30);
alter sequence GEN_VORGANG_ID restart with 3;
commit;
alter index IDX_VORGANG_DATUM inactive;
commit;
