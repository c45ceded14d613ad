-- The demo product's database: settings table, users and rights, business cases,
-- articles with their stock and the stock movements the stock is the sum of.

create table SET_DB (
  ID varchar(38),
  MagicNo varchar(40),
  DbVersion integer,
  UpdatePending boolean default false,
  UpdateCount integer default 0,
  LastUpdate varchar(20),
  ProgVer varchar(20),
  Angelegt timestamp,
  SetupAssi boolean default false
);

create table Benutzer (
  ID integer not null primary key,
  Name varchar(60) not null,
  Passwort varchar(100),
  Rechte blob sub_type text
);

create table BenutzerGruppe (
  ID integer not null primary key,
  Name varchar(60) not null,
  Rechte blob sub_type text
);

create table BenutzerGruppeBenutzer (
  BenutzerID integer not null,
  BenutzerGruppeID integer not null,
  primary key (BenutzerID, BenutzerGruppeID)
);

create table Vorgang (
  ID integer not null primary key,
  Datum date not null,
  Kunde varchar(80),
  Betrag numeric(12, 2) default 0
);
create index IDX_VORGANG_DATUM on Vorgang (Datum);
create sequence GEN_VORGANG_ID;

create table Artikel (
  ID integer not null primary key,
  Name varchar(80) not null,
  Bestand integer default 0 not null
);

-- Movements carry their article's id; the program deletes them with the article.
create table Lagerbewegung (
  ID integer not null primary key,
  ArtikelID integer not null,
  Datum date not null,
  Menge integer not null
);
create index IDX_LAGERBEWEGUNG_ARTIKEL on Lagerbewegung (ArtikelID);
commit;

insert into SET_DB (ID, MagicNo, DbVersion, UpdatePending, UpdateCount, ProgVer, SetupAssi)
  values ('{6E1F3B2A-0C4D-4B8E-9A51-2F7C8D3E4A10}', 'DWW-4711', 12, false, 0, '3.2', false);
insert into BenutzerGruppe (ID, Name, Rechte) values (1, 'Alle', '');
insert into Benutzer (ID, Name, Passwort, Rechte) values (1, 'Admin', '', '');
insert into BenutzerGruppeBenutzer (BenutzerID, BenutzerGruppeID) values (1, 1);
commit;
