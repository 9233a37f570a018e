insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (1, 'Старая', 0.05);
insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (7, 'Семь', 0.5);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE) values (1, 1, 100, 95);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE) values (2, 3, 33.33, 30);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, SPEC_PRICE) values (3, 3, 50, 40, 40);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE) values (4, 2, 10, 10);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE) values (5, 7, 10, 5);
