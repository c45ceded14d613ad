-- Example data: a few customers' cases, articles and their stock movements, all sound.

insert into Vorgang (ID, Datum, Kunde, Betrag) values (1, '2024-01-08', 'Bäckerei Sommer', 412.50);
insert into Vorgang (ID, Datum, Kunde, Betrag) values (2, '2024-01-15', 'Gärtnerei Lindholm', 1290.00);
insert into Vorgang (ID, Datum, Kunde, Betrag) values (3, '2024-02-02', 'Café am Markt', 86.40);
insert into Vorgang (ID, Datum, Kunde, Betrag) values (4, '2024-02-19', 'Tischlerei Brandt', 2315.75);
insert into Vorgang (ID, Datum, Kunde, Betrag) values (5, '2024-03-04', 'Bäckerei Sommer', 398.10);
alter sequence GEN_VORGANG_ID restart with 5;

insert into Artikel (ID, Name, Bestand) values (1, 'Mehl Type 550, 25 kg', 14);
insert into Artikel (ID, Name, Bestand) values (2, 'Pflanzerde, 40 l', 37);
insert into Artikel (ID, Name, Bestand) values (3, 'Kaffeebohnen, große Röstung, 1 kg', 9);
insert into Artikel (ID, Name, Bestand) values (4, 'Holzleim, 750 g', 22);

insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (1, 1, '2024-01-02', 20);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (2, 1, '2024-01-08', -6);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (3, 2, '2024-01-03', 50);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (4, 2, '2024-01-15', -13);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (5, 3, '2024-01-20', 12);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (6, 3, '2024-02-02', -3);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (7, 4, '2024-02-10', 25);
insert into Lagerbewegung (ID, ArtikelID, Datum, Menge) values (8, 4, '2024-02-19', -3);
commit;
